// Swept tests of a moving box against a box. The moving box is an OrientedBox in the other box's
// model frame, where the other is an axis-aligned BBox: each face of the standing box is tried by a
// slab test (when does the moving box reach the face's plane) and a 2D test in that plane (does its
// leading face, edge or corner meet the face's rectangle then); the same again with the roles
// exchanged, in the moving box's own frame. Also the conversions between the two box forms.
#pragma once

#include "engine3d/math3d.h"
#include "physics/shape_records.h"

// The box's edges carried by the matrix as directions and its centre as a point.
OrientedBox obb_from_box(const BBox& box, const D3DMATRIX& matrix);
void obb_transform(OrientedBox& box, const D3DMATRIX& matrix);
void obb_transform_copy(OrientedBox& out, const OrientedBox& in, const D3DMATRIX& matrix);
// The box in its own frame, (0, 0, 0) to its edge lengths, and the matrix that carries outside
// coordinates into that frame (origin at the box's minimum corner). A box with an edge of length 0
// has no frame: false, and nothing written.
bool obb_local_frame(const OrientedBox& box, BBox& box_out, D3DMATRIX& matrix_out);

// The dispatcher's box-box test: a moving against b.
bool sweep_obb_box(float& t, const OrientedBox& a, D3DVECTOR motion, const BBox& b);
// One direction: a against the faces of b.
bool sweep_obb_into_box(float& t, const OrientedBox& a, D3DVECTOR motion, const BBox& b,
                        bool started_touching);
// a against one face of a box standing at (0, 0, 0)..size; the face is a plane with a unit normal along
// one axis.
bool sweep_obb_face(float& t, const OrientedBox& a, D3DVECTOR motion, D3DXPLANE face, D3DVECTOR size);
// Whether a, where it stands, meets the face's rectangle.
bool obb_touches_face(const OrientedBox& a, D3DXPLANE face, D3DVECTOR size);

bool sweep_box_obb(float& t, const BBox& a, D3DVECTOR motion, const OrientedBox& b);
bool sweep_obb_obb(float& t, const OrientedBox& a, D3DVECTOR motion, const OrientedBox& b);
// Axis-aligned boxes by slab intervals.
bool sweep_box_box(float& t, const BBox& a, D3DVECTOR motion, const BBox& b);
