// Static overlap tests: whether two bounding shapes intersect where they stand. Closed: touching
// counts unless said otherwise. Two dispatchers pick the pair test by the shape kinds: one for actors
// placed by their frames, one for unit-type shapes placed by given matrices.
#pragma once

#include "engine3d/math3d.h"
#include "physics/shape_records.h"

class Actor;

bool cylinder_overlaps_cylinder(Cylinder a, Cylinder b);
// A sphere whose pole only touches a cap does not overlap.
bool cylinder_overlaps_sphere(Cylinder a, Sphere b);
bool cylinder_overlaps_box(Cylinder a, BBox box);
bool sphere_overlaps_sphere(Sphere a, Sphere b);
// A centre within the box's range on one axis (and within the slabs grown by r) counts as overlapping.
bool sphere_overlaps_box(Sphere sphere, BBox box);
// The box holds o's centre, or one of o's twelve edges meets the box.
bool obb_edges_meet_box(const OrientedBox& o, BBox box);
// obb_edges_meet_box, or the same with the roles exchanged.
bool obb_overlaps_box(const OrientedBox& o, BBox box);
// Answers false whatever it is given.
bool never_overlaps(const BoundingShape& a, const BoundingShape& b);

bool actor_shapes_overlap(const Actor& a, const Actor& b);
// The same table on placed shapes (lengths multiplied by each scale).
bool placed_shapes_overlap(const PlacedShape& a, const PlacedShape& b);
// Two unit-type shapes placed by the matrices, without scale factors.
bool unit_type_shapes_overlap(const BoundingShape& a, const D3DMATRIX& matrix_a, const BoundingShape& b,
                              const D3DMATRIX& matrix_b);
