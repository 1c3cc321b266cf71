// Matrix, quaternion and plane helpers in the manner of D3DX 8 (left-handed, row vectors).
#pragma once

#include "platform/d3d_types.h"

struct D3DXQUATERNION {
  float x;
  float y;
  float z;
  float w;
};

// The plane a x + b y + c z + d = 0.
struct D3DXPLANE {
  float a;
  float b;
  float c;
  float d;
};

D3DMATRIX* d3dx_matrix_identity(D3DMATRIX* out);
// Row 1 = (0, cos, sin), row 2 = (0, -sin, cos).
D3DMATRIX* d3dx_matrix_rotation_x(D3DMATRIX* out, float angle);
// Row 0 = (cos, 0, -sin), row 2 = (sin, 0, cos).
D3DMATRIX* d3dx_matrix_rotation_y(D3DMATRIX* out, float angle);
// Row 0 = (cos, sin, 0), row 1 = (-sin, cos, 0).
D3DMATRIX* d3dx_matrix_rotation_z(D3DMATRIX* out, float angle);
// Rotation about the axis (normalised first); a zero axis gives the identity.
D3DMATRIX* d3dx_matrix_rotation_axis(D3DMATRIX* out, const D3DVECTOR* axis, float angle);
D3DMATRIX* d3dx_matrix_rotation_quaternion(D3DMATRIX* out, const D3DXQUATERNION* q);
// Answers null and leaves out unchanged when m is singular; det, when given, gets the determinant.
D3DMATRIX* d3dx_matrix_inverse(D3DMATRIX* out, float* det, const D3DMATRIX* m);
// Left-handed perspective: vertical field of view fovy, aspect width / height, depth 0..1.
D3DMATRIX* d3dx_matrix_perspective_fov_lh(D3DMATRIX* out, float fovy, float aspect, float zn, float zf);
// Left-handed orthographic projection of a w x h view, depth 0..1.
D3DMATRIX* d3dx_matrix_ortho_lh(D3DMATRIX* out, float w, float h, float zn, float zf);

// (x, y, z, 1) x m, divided by the resulting w (w = 0 leaves the undivided result).
D3DVECTOR* d3dx_vec3_transform_coord(D3DVECTOR* out, const D3DVECTOR* v, const D3DMATRIX* m);

// Rotation quaternion of the rotation part of m.
D3DXQUATERNION* d3dx_quaternion_rotation_matrix(D3DXQUATERNION* out, const D3DMATRIX* m);
// Axis (x, y, z) as stored, angle 2 acos w.
void d3dx_quaternion_to_axis_angle(const D3DXQUATERNION* q, D3DVECTOR* axis, float* angle);
// Spherical interpolation along the shorter arc; t = 0 gives a, t = 1 gives b (or -b).
D3DXQUATERNION* d3dx_quaternion_slerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b,
                                      float t);

// Plane through three points (normal (p2 - p1) x (p3 - p1), normalised).
D3DXPLANE* d3dx_plane_from_points(D3DXPLANE* out, const D3DVECTOR* p1, const D3DVECTOR* p2,
                                  const D3DVECTOR* p3);
// Plane through the point with the given normal (as given, not normalised).
D3DXPLANE* d3dx_plane_from_point_normal(D3DXPLANE* out, const D3DVECTOR* point, const D3DVECTOR* normal);
// Scales the plane so that its normal has length 1; a zero normal gives the zero plane.
D3DXPLANE* d3dx_plane_normalize(D3DXPLANE* out, const D3DXPLANE* p);
