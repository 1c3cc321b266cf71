// Geometry of the 3D engine: vector operators, matrix builders and accessors, rotation angles,
// quaternions, planes, boxes, spheres and segment tests. Conventions: Z up, row vectors (p' = p x M),
// rows 0..2 the local axes and row 3 the translation, angles in radians, left-handed rotations.
// Every box and sphere test is closed: touching counts.
#pragma once

#include <cfloat>

#include "foundation/v3d_lib.h"
#include "platform/d3d_types.h"
#include "platform/d3dx/d3dx_math.h"

// Vector operators (plain per-component float arithmetic; == compares exactly).
inline D3DVECTOR operator-(const D3DVECTOR& v) {
  return {-v.x, -v.y, -v.z};
}
inline D3DVECTOR operator+(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline D3DVECTOR operator-(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline D3DVECTOR operator*(const D3DVECTOR& v, float s) {
  return {v.x * s, v.y * s, v.z * s};
}
inline D3DVECTOR operator*(float s, const D3DVECTOR& v) {
  return {v.x * s, v.y * s, v.z * s};
}
inline D3DVECTOR& operator+=(D3DVECTOR& a, const D3DVECTOR& b) {
  a.x += b.x;
  a.y += b.y;
  a.z += b.z;
  return a;
}
inline D3DVECTOR& operator-=(D3DVECTOR& a, const D3DVECTOR& b) {
  a.x -= b.x;
  a.y -= b.y;
  a.z -= b.z;
  return a;
}
inline D3DVECTOR& operator*=(D3DVECTOR& a, float s) {
  a.x *= s;
  a.y *= s;
  a.z *= s;
  return a;
}
inline bool operator==(const D3DVECTOR& a, const D3DVECTOR& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const D3DVECTOR& a, const D3DVECTOR& b) {
  return !(a == b);
}

// out = the unit vector of v (v may be out).
D3DVECTOR& normalized(D3DVECTOR& out, const D3DVECTOR& v);

// Matrix builders: each writes out and answers it.
D3DMATRIX& matrix_identity(D3DMATRIX& out);
D3DMATRIX& matrix_translation(D3DMATRIX& out, const D3DVECTOR& v);
D3DMATRIX& matrix_rotation_x(D3DMATRIX& out, float angle);
D3DMATRIX& matrix_rotation_y(D3DMATRIX& out, float angle);
// The heading rotation: row 0 = (cos, sin, 0), row 1 = (-sin, cos, 0).
D3DMATRIX& matrix_rotation_z(D3DMATRIX& out, float angle);
D3DMATRIX& matrix_rotation_axis(D3DMATRIX& out, const D3DVECTOR& axis, float angle);
// Heading about Z, then pitch about the turned local Y axis, then roll about the twice turned local X.
D3DMATRIX& matrix_rotation_angles(D3DMATRIX& out, float heading, float pitch, float roll);
// The camera's orbit orientation; the eye lies distance behind the origin along the viewing axis.
D3DMATRIX& matrix_orientation(D3DMATRIX& out, float heading, float pitch, float roll, float distance);
// out = m with row 1 negated.
void matrix_flip_y(D3DMATRIX& out, const D3DMATRIX& m);

// Accessors.
D3DVECTOR& matrix_get_x_axis(D3DVECTOR& out, const D3DMATRIX& m);
D3DVECTOR& matrix_get_y_axis(D3DVECTOR& out, const D3DMATRIX& m);
D3DVECTOR& matrix_get_z_axis(D3DVECTOR& out, const D3DMATRIX& m);
D3DVECTOR& matrix_get_position(D3DVECTOR& out, const D3DMATRIX& m);
D3DMATRIX& matrix_set_position(D3DMATRIX& m, const D3DVECTOR& v);
// Copies rows 0..2, columns 0..2; column 3 and row 3 of out stay.
D3DMATRIX& matrix_copy_rotation(D3DMATRIX& out, const D3DMATRIX& m);
void matrix_to_axis_angle(const D3DMATRIX& m, D3DVECTOR& axis, float& angle);
// Inverse of matrix_rotation_angles (exact for |pitch| < pi/2).
void matrix_to_angles(const D3DMATRIX& m, float& heading, float& pitch, float& roll);

// Quaternions.
D3DXQUATERNION& quaternion_rotation_axis(D3DXQUATERNION& out, const D3DVECTOR& axis, float angle);
D3DXQUATERNION& quaternion_from_matrix(D3DXQUATERNION& out, const D3DMATRIX& m);
D3DMATRIX& matrix_from_quaternion(D3DMATRIX& out, const D3DXQUATERNION& q);
D3DXQUATERNION& quaternion_slerp(D3DXQUATERNION& out, const D3DXQUATERNION& a, const D3DXQUATERNION& b,
                                 float t);

struct BBox;

// Planes.
D3DXPLANE& plane_from_points(D3DXPLANE& out, const D3DVECTOR& p1, const D3DVECTOR& p2, const D3DVECTOR& p3);
D3DXPLANE& plane_from_point_normal(D3DXPLANE& out, const D3DVECTOR& point, const D3DVECTOR& normal);
// a x + b y + c z + d.
float plane_distance(const D3DXPLANE& plane, const D3DVECTOR& p);
// Distance of the box corner lying furthest against the normal; the corner goes to *corner when given.
float plane_box_near_distance(const D3DXPLANE& plane, const BBox& box, D3DVECTOR* corner);
// Smallest and largest distance over the box's corners.
const D3DXPLANE& plane_box_distances(const D3DXPLANE& plane, const BBox& box, float& lo, float& hi);

// Axis-aligned box; empty when min exceeds max on an axis (or a comparison is unordered).
// A default box is empty.
struct BBox {
  D3DVECTOR min{FLT_MAX, FLT_MAX, FLT_MAX};
  D3DVECTOR max{-FLT_MAX, -FLT_MAX, -FLT_MAX};

  bool is_empty() const { return !(min.x <= max.x && min.y <= max.y && min.z <= max.z); }
  BBox& set_point(const D3DVECTOR& p);
  BBox& add_point(const D3DVECTOR& p);
  BBox& add_box(const BBox& other);
  D3DVECTOR& centre(D3DVECTOR& out) const;
  bool contains(const D3DVECTOR& p) const;
  // Inline: the scene's box tree tests it at every node of every query.
  bool overlaps(const BBox& other) const {
    return axis_overlaps(min.x, max.x, other.min.x, other.max.x) &&
           axis_overlaps(min.y, max.y, other.min.y, other.max.y) &&
           axis_overlaps(min.z, max.z, other.min.z, other.max.z);
  }

 private:
  static bool axis_overlaps(float amin, float amax, float bmin, float bmax) {
    return (bmin <= amin && amin <= bmax) || (amin <= bmin && bmin <= amax);
  }
};
static_assert(sizeof(BBox) == 24);

struct Sphere {
  D3DVECTOR centre{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;

  bool contains(const D3DVECTOR& p) const;
  bool overlaps(const Sphere& other) const;
};
static_assert(sizeof(Sphere) == 16);

// A segment from start (t = 0) to end (t = 1); laid out like a BBox.
struct Segment {
  D3DVECTOR start{0.0f, 0.0f, 0.0f};
  D3DVECTOR end{0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(Segment) == 24);

D3DVECTOR& segment_point_at(D3DVECTOR& out, const Segment& s, float t);
// Parameter of the point of the line through the segment closest to p (not clamped; 0 for a
// zero-length segment).
float segment_closest_t(const Segment& s, const D3DVECTOR& p);
// Where the segment crosses the plane x = value: 1 with t written; -1 when it lies in that plane,
// 0 when it is parallel to it (t unchanged).
int segment_t_at_x(float& t, const Segment& s, float value);
int segment_t_at_y(float& t, const Segment& s, float value);
int segment_t_at_z(float& t, const Segment& s, float value);
// The same against a plane (t not limited to 0..1).
int segment_plane_intersection(float& t, const Segment& s, const D3DXPLANE& plane);
bool segment_intersects_box(const Segment& s, const BBox& box);
// True when an end lies in the sphere or the line through the segment passes through it.
bool segment_intersects_sphere(const Segment& s, const Sphere& sphere);
// Front-facing triangle v[0], v[1], v[2] hit by the line (Moller-Trumbore); t, u, v of the hit.
bool segment_intersects_triangle(float& t, const Segment& s, const D3DVECTOR* triangle, float& u, float& v);
