// Exact tests of a segment S + t D (t in 0..1) against one shape: an axis-aligned box, a vertical
// cylinder, a sphere and a plane. Each answers true and writes the entry fraction t (0 <= t <= 1) when
// the segment reaches the shape; on false t is left alone. Arithmetic is in 32-bit floats.
#pragma once

#include "engine3d/math3d.h"
#include "physics/shape_records.h"

// Slab test against the closed box; a segment starting inside hits at 0.
bool intersect_segment_box(float& t, D3DVECTOR start, D3DVECTOR move, D3DVECTOR min, D3DVECTOR max);
// The side first, then the cap on the side the segment starts on.
bool intersect_segment_cylinder(float& t, D3DVECTOR start, D3DVECTOR move, Cylinder cylinder);
// A segment starting inside or on the sphere hits at 0; a zero radius is never hit.
bool intersect_segment_sphere(float& t, D3DVECTOR start, D3DVECTOR move, const Sphere& sphere);
// Seen from the plane's positive side: a start on the plane hits at 0, one behind it never hits.
bool intersect_segment_plane(float& t, D3DVECTOR start, D3DVECTOR move, D3DXPLANE plane);
// The shape's sphere, box or cylinder by its kind; false for any other kind.
bool intersect_segment_shape(float& t, D3DVECTOR start, D3DVECTOR move, const BoundingShape& shape);
