// Time-of-impact tests between moving shapes. A test answers whether the first shape, moving by the
// motion over one step, touches the second, and writes the fraction t of the step at the first
// contact (0: touching at the start) only on a hit. The tests that look at several features (faces,
// edges, corners, caps) try them all and answer the earliest contact.
#pragma once

#include "engine3d/math3d.h"
#include "physics/shape_records.h"

class Actor;

// Actor A moves by move_a and actor B by move_b during the step (world coordinates); the test runs on
// the relative motion move_a - move_b, in the frame of the box when one shape is a box. A point
// shape or an unknown kind never hits.
bool sweep_actor_shapes(float& t, const Actor& a, D3DVECTOR move_a, const Actor& b, D3DVECTOR move_b);
// The same on placed shapes, with the relative motion of A.
bool sweep_placed_shapes(float& t, const PlacedShape& a, D3DVECTOR motion, const PlacedShape& b);

// Sphere a moving against sphere b; a zero radius never hits.
bool sweep_sphere_sphere(float& t, Sphere a, D3DVECTOR motion, Sphere b);
// A sphere moving against the infinite line through point parallel to coordinate axis `axis`
// (0 x, 1 y, 2 z; any other value keeps all three components: a sphere around the point).
bool sweep_sphere_axis_line(float& t, D3DVECTOR centre, D3DVECTOR motion, D3DVECTOR point, float radius,
                            int axis);
// A sphere approaching a plane from its outer side.
bool sweep_sphere_plane(float& t, Sphere sphere, D3DVECTOR motion, D3DXPLANE plane);
// A sphere moving against an axis-aligned box: contact with the box's boundary (a sphere wholly
// inside and staying clear of the boundary does not hit).
bool sweep_sphere_box(float& t, Sphere sphere, D3DVECTOR motion, BBox box);
bool sweep_sphere_obb(float& t, Sphere sphere, D3DVECTOR motion, const OrientedBox& box);
// The box moves against the sphere.
bool sweep_obb_sphere(float& t, const OrientedBox& box, D3DVECTOR motion, Sphere sphere);
bool sweep_box_sphere(float& t, BBox box, D3DVECTOR motion, Sphere sphere);
