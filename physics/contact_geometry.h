// Geometry of the contact queries: whether a cylinder meets another shape inside the wedge between two
// planes (the region a turning box sweeps through), the crossing of two 2D lines and a quadratic
// solver. Planes have unit normals; a point is inside a plane's side when its distance is at least 0.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "physics/shape_records.h"

bool cylinder_meets_cylinder_in_wedge(Cylinder a, D3DXPLANE p1, D3DXPLANE p2, Cylinder b);
bool cylinder_meets_sphere_in_wedge(Cylinder a, D3DXPLANE p1, D3DXPLANE p2, Sphere b);
// Works in the horizontal plane: the box's rectangle cut by the two planes against A's circle.
bool cylinder_meets_box_in_wedge(Cylinder a, D3DXPLANE p1, D3DXPLANE p2, D3DVECTOR box_min,
                                 D3DVECTOR box_max);
// Where a x + b y + c = 0 meets d x + e y + f = 0; false for parallel lines.
bool line_intersection_2d(float& x, float& y, float a, float b, float c, float d, float e, float f);
// The real roots of a x^2 + b x + c: the count (0, 1 or 2) with r1 <= r2 when a > 0. With a = 0 the
// root of the linear equation in both outputs; with a = b = 0 none.
int16_t solve_quadratic_or_linear(float& r1, float& r2, float a, float b, float c);
