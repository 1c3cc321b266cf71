// Swept tests in which one shape is a vertical cylinder: a sphere against a cylinder (side, caps and
// the rims of the caps), a cylinder against an axis-aligned box and a cylinder against a cylinder.
// The contact of a sphere with a cap's rim is the first root of a quartic in the time.
#pragma once

#include "engine3d/math3d.h"
#include "physics/shape_records.h"

bool sweep_sphere_cylinder(float& t, Sphere sphere, D3DVECTOR motion, Cylinder cylinder);
// The box is axis-aligned in the test frame.
bool sweep_cylinder_box(float& t, Cylinder cylinder, D3DVECTOR motion, BBox box);
// Cylinder a moves against cylinder b.
bool sweep_cylinder_cylinder(float& t, Cylinder a, D3DVECTOR motion, Cylinder b);
// A sphere moving against a horizontal circle (a cap's rim). Without motion it answers t = 0.
bool sweep_sphere_ring(float& t, D3DVECTOR centre, D3DVECTOR motion, D3DVECTOR ring_centre, float ring_radius,
                       float sphere_radius);

// The first root of a x^4 + b x^3 + c x^2 + d x + e in [lo, hi], found by sampling; lo - 1 when there is
// none. Below degree 3 the root of the closed form is answered (a linear one even outside the range).
// Evaluated in double precision.
double first_root_in_range(double a, double b, double c, double d, double e, double lo, double hi);
// Eight Newton steps from x0 on the same polynomial; the estimate with the smallest residue.
double polish_root(double a, double b, double c, double d, double e, double x0);

bool sweep_cylinder_obb(float& t, Cylinder cylinder, D3DVECTOR motion, const OrientedBox& box);
// The box moves against the cylinder.
bool sweep_obb_cylinder(float& t, const OrientedBox& box, D3DVECTOR motion, Cylinder cylinder);
bool sweep_box_cylinder(float& t, BBox box, D3DVECTOR motion, Cylinder cylinder);
bool sweep_cylinder_sphere(float& t, Cylinder cylinder, D3DVECTOR motion, Sphere sphere);
