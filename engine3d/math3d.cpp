/*
 * Wraps D3DX matrix, quaternion and plane calls and adds box, sphere and segment tests. Matrices
 * work on row vectors: rows 0 to 2 are the x, y and z axes and row 3 is the position. Many
 * functions return the object they fill, so that calls can be nested. Segment parameters run from
 * 0 at the start to 1 at the end, and the functions that find them do not clamp, so a value
 * outside means a point on the line beyond the segment.
 */
#include "engine3d/math3d.h"

#include <cmath>

D3DVECTOR& normalized(D3DVECTOR& out, const D3DVECTOR& v) {
  D3DVECTOR copy = v;
  return vector_normalize(out, copy);
}

D3DMATRIX& matrix_identity(D3DMATRIX& out) {
  return *d3dx_matrix_identity(&out);
}

D3DMATRIX& matrix_translation(D3DMATRIX& out, const D3DVECTOR& v) {
  d3dx_matrix_identity(&out);
  out.m[3][0] = v.x;
  out.m[3][1] = v.y;
  out.m[3][2] = v.z;
  return out;
}

D3DMATRIX& matrix_rotation_x(D3DMATRIX& out, float angle) {
  return *d3dx_matrix_rotation_x(&out, angle);
}
D3DMATRIX& matrix_rotation_y(D3DMATRIX& out, float angle) {
  return *d3dx_matrix_rotation_y(&out, angle);
}
D3DMATRIX& matrix_rotation_z(D3DMATRIX& out, float angle) {
  return *d3dx_matrix_rotation_z(&out, angle);
}

D3DMATRIX& matrix_rotation_axis(D3DMATRIX& out, const D3DVECTOR& axis, float angle) {
  D3DVECTOR copy = axis;
  return *d3dx_matrix_rotation_axis(&out, &copy, angle);
}

// Turns by heading about z, then by pitch about the y axis as already turned, then by roll about
// the x axis that results. The axes are read from the partial matrix, so the order of the steps
// matters.
D3DMATRIX& matrix_rotation_angles(D3DMATRIX& out, float heading, float pitch, float roll) {
  D3DMATRIX r;
  D3DVECTOR axis;
  matrix_rotation_z(out, heading);
  // A zero angle turns by the identity: most placements only have a heading.
  if (pitch != 0.0f) matrix_multiply(out, matrix_rotation_axis(r, matrix_get_y_axis(axis, out), pitch));
  if (roll != 0.0f) matrix_multiply(out, matrix_rotation_axis(r, matrix_get_x_axis(axis, out), roll));
  return out;
}

// At zero angles the z axis looks along world x, with the x axis along -y and the y axis along -z.
// A pitch of a quarter turn makes it look along -z. A distance of 10 at zero angles moves the
// position back to (-10, 0, 0).
D3DMATRIX& matrix_orientation(D3DMATRIX& out, float heading, float pitch, float roll, float distance) {
  D3DMATRIX m{};
  m.m[0][1] = -1.0f;
  m.m[1][2] = -1.0f;
  m.m[2][0] = 1.0f;
  m.m[3][3] = 1.0f;
  D3DMATRIX r;
  D3DVECTOR axis;
  matrix_multiply(m, matrix_rotation_z(r, heading));
  matrix_multiply(m, matrix_rotation_axis(r, matrix_get_x_axis(axis, m), -pitch));
  if (roll != 0.0f) matrix_multiply(m, matrix_rotation_axis(r, matrix_get_z_axis(axis, m), roll));
  if (distance != 0.0f) matrix_multiply_translation(m, matrix_get_z_axis(axis, m) * -distance);
  out = m;
  return out;
}

void matrix_flip_y(D3DMATRIX& out, const D3DMATRIX& m) {
  out = m;
  for (float& f : out.m[1]) f = -f;
}

D3DVECTOR& matrix_get_x_axis(D3DVECTOR& out, const D3DMATRIX& m) {
  out = {m.m[0][0], m.m[0][1], m.m[0][2]};
  return out;
}
D3DVECTOR& matrix_get_y_axis(D3DVECTOR& out, const D3DMATRIX& m) {
  out = {m.m[1][0], m.m[1][1], m.m[1][2]};
  return out;
}
D3DVECTOR& matrix_get_z_axis(D3DVECTOR& out, const D3DMATRIX& m) {
  out = {m.m[2][0], m.m[2][1], m.m[2][2]};
  return out;
}
D3DVECTOR& matrix_get_position(D3DVECTOR& out, const D3DMATRIX& m) {
  out = {m.m[3][0], m.m[3][1], m.m[3][2]};
  return out;
}

D3DMATRIX& matrix_set_position(D3DMATRIX& m, const D3DVECTOR& v) {
  m.m[3][0] = v.x;
  m.m[3][1] = v.y;
  m.m[3][2] = v.z;
  return m;
}

// Copies the upper 3x3 block only; the position and last column of out keep what they had, so out
// must be filled before.
D3DMATRIX& matrix_copy_rotation(D3DMATRIX& out, const D3DMATRIX& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.m[r][c] = m.m[r][c];
  return out;
}

void matrix_to_axis_angle(const D3DMATRIX& m, D3DVECTOR& axis, float& angle) {
  D3DMATRIX copy = m;
  D3DXQUATERNION q;
  d3dx_quaternion_rotation_matrix(&q, &copy);
  d3dx_quaternion_to_axis_angle(&q, &axis, &angle);
}

// Undoes matrix_rotation_angles. The x axis gives heading and pitch, the z parts of the other two
// axes give roll. Dividing by the axis length keeps a uniform scale out of the pitch.
void matrix_to_angles(const D3DMATRIX& m, float& heading, float& pitch, float& roll) {
  const auto& a = m.m;
  float len = std::sqrt(a[0][0] * a[0][0] + a[0][1] * a[0][1] + a[0][2] * a[0][2]);
  // Rounding may put the sine a hair beyond 1.
  float sine = len > 0.0f ? -a[0][2] / len : 0.0f;
  sine = sine > 1.0f ? 1.0f : (sine < -1.0f ? -1.0f : sine);
  pitch = std::asin(sine);
  // With the x axis straight up or down, heading and roll turn about the same line and cannot be
  // told apart. The whole turn goes to heading, read from the y axis, which lies a quarter turn
  // ahead of it.
  if (std::fabs(a[0][0]) <= 1e-10f && std::fabs(a[0][1]) <= 1e-10f) {
    heading = static_cast<float>(std::atan2(a[1][1], a[1][0]) - 1.5707963267948966);
    roll = 0.0f;
  } else {
    heading = std::atan2(a[0][1], a[0][0]);
    roll = std::atan2(a[1][2], a[2][2]);
  }
}

// The axis must have length 1, or the result is in general no unit quaternion. Half a turn about z
// gives (0, 0, 1, 0).
D3DXQUATERNION& quaternion_rotation_axis(D3DXQUATERNION& out, const D3DVECTOR& axis, float angle) {
  float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
  out = {axis.x * s, axis.y * s, axis.z * s, c};
  return out;
}

D3DXQUATERNION& quaternion_from_matrix(D3DXQUATERNION& out, const D3DMATRIX& m) {
  D3DMATRIX copy = m;
  return *d3dx_quaternion_rotation_matrix(&out, &copy);
}

D3DMATRIX& matrix_from_quaternion(D3DMATRIX& out, const D3DXQUATERNION& q) {
  return *d3dx_matrix_rotation_quaternion(&out, &q);
}

D3DXQUATERNION& quaternion_slerp(D3DXQUATERNION& out, const D3DXQUATERNION& a, const D3DXQUATERNION& b,
                                 float t) {
  return *d3dx_quaternion_slerp(&out, &a, &b, t);
}

D3DXPLANE& plane_from_points(D3DXPLANE& out, const D3DVECTOR& p1, const D3DVECTOR& p2, const D3DVECTOR& p3) {
  D3DVECTOR a = p1, b = p2, c = p3;
  d3dx_plane_from_points(&out, &a, &b, &c);
  return *d3dx_plane_normalize(&out, &out);
}

D3DXPLANE& plane_from_point_normal(D3DXPLANE& out, const D3DVECTOR& point, const D3DVECTOR& normal) {
  D3DVECTOR p = point, n = normal;
  return *d3dx_plane_from_point_normal(&out, &p, &n);
}

float plane_distance(const D3DXPLANE& plane, const D3DVECTOR& p) {
  return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

// Takes for each axis the side where the plane's value is smallest. A positive answer means the
// whole box is in front: normal (0, 0, 1), d 0 and heights 2 to 5 give 2.
float plane_box_near_distance(const D3DXPLANE& plane, const BBox& box, D3DVECTOR* corner) {
  D3DVECTOR c{plane.a >= 0.0f ? box.min.x : box.max.x, plane.b >= 0.0f ? box.min.y : box.max.y,
              plane.c >= 0.0f ? box.min.z : box.max.z};
  if (corner) *corner = c;
  return plane_distance(plane, c);
}

// Finds the smallest and largest plane value over the box: lo above 0 means wholly in front, hi
// below 0 wholly behind, else the plane cuts or touches it.
const D3DXPLANE& plane_box_distances(const D3DXPLANE& plane, const BBox& box, float& lo, float& hi) {
  float l = 0.0f, h = 0.0f;
  auto axis = [&](float n, float mn, float mx) {
    if (n >= 0.0f) {
      l += n * mn;
      h += n * mx;
    } else {
      l += n * mx;
      h += n * mn;
    }
  };
  axis(plane.a, box.min.x, box.max.x);
  axis(plane.b, box.min.y, box.max.y);
  axis(plane.c, box.min.z, box.max.z);
  lo = l + plane.d;
  hi = h + plane.d;
  return plane;
}

BBox& BBox::set_point(const D3DVECTOR& p) {
  min = max = p;
  return *this;
}

BBox& BBox::add_point(const D3DVECTOR& p) {
  if (is_empty()) return set_point(p);
  if (p.x < min.x) min.x = p.x;
  if (p.y < min.y) min.y = p.y;
  if (p.z < min.z) min.z = p.z;
  if (p.x > max.x) max.x = p.x;
  if (p.y > max.y) max.y = p.y;
  if (p.z > max.z) max.z = p.z;
  return *this;
}

BBox& BBox::add_box(const BBox& other) {
  if (other.is_empty()) return *this;
  if (is_empty()) {
    *this = other;
    return *this;
  }
  if (other.min.x < min.x) min.x = other.min.x;
  if (other.min.y < min.y) min.y = other.min.y;
  if (other.min.z < min.z) min.z = other.min.z;
  if (other.max.x > max.x) max.x = other.max.x;
  if (other.max.y > max.y) max.y = other.max.y;
  if (other.max.z > max.z) max.z = other.max.z;
  return *this;
}

D3DVECTOR& BBox::centre(D3DVECTOR& out) const {
  out = (min + max) * 0.5f;
  return out;
}

bool BBox::contains(const D3DVECTOR& p) const {
  return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
}

bool Sphere::contains(const D3DVECTOR& p) const {
  return length(p - centre) <= radius;
}

bool Sphere::overlaps(const Sphere& other) const {
  return length(centre - other.centre) <= radius + other.radius;
}

D3DVECTOR& segment_point_at(D3DVECTOR& out, const Segment& s, float t) {
  out = s.start + (s.end - s.start) * t;
  return out;
}

float segment_closest_t(const Segment& s, const D3DVECTOR& p) {
  D3DVECTOR dir = s.end - s.start;
  float len2 = length_sq(dir);
  if (!(len2 > 0.0f)) return 0.0f;
  return dot_product(p - s.start, dir) / len2;
}

namespace {
// Answers 1 with t set, 0 when the segment runs level beside the value, -1 when it lies wholly at
// it; t is left alone in the last two cases.
int t_at(float& t, float start, float end, float value) {
  if (end != start) {
    t = (value - start) / (end - start);
    return 1;
  }
  return start == value ? -1 : 0;
}
}  // namespace

int segment_t_at_x(float& t, const Segment& s, float value) {
  return t_at(t, s.start.x, s.end.x, value);
}
int segment_t_at_y(float& t, const Segment& s, float value) {
  return t_at(t, s.start.y, s.end.y, value);
}
int segment_t_at_z(float& t, const Segment& s, float value) {
  return t_at(t, s.start.z, s.end.z, value);
}

// Gives the same answers as t_at. For the plane z = 0 and a segment from height 4 to -4, den is -8
// and num is -4, so t is 0.5.
int segment_plane_intersection(float& t, const Segment& s, const D3DXPLANE& plane) {
  D3DVECTOR n{plane.a, plane.b, plane.c};
  float den = dot_product(n, s.end - s.start);
  float num = -plane.d - dot_product(n, s.start);
  if (den == 0.0f) return num == 0.0f ? -1 : 0;
  t = num / den;
  return 1;
}

bool segment_intersects_box(const Segment& s, const BBox& box) {
  if (box.contains(s.start) || box.contains(s.end)) return true;
  BBox own;
  own.set_point(s.start).add_point(s.end);
  if (!own.overlaps(box)) return false;
  using TAt = int (*)(float&, const Segment&, float);
  struct Face {
    TAt t_at;
    int axis;
    float value;
  };
  const Face faces[6] = {{segment_t_at_x, 0, box.min.x}, {segment_t_at_x, 0, box.max.x},
                         {segment_t_at_y, 1, box.min.y}, {segment_t_at_y, 1, box.max.y},
                         {segment_t_at_z, 2, box.min.z}, {segment_t_at_z, 2, box.max.z}};
  for (const Face& f : faces) {
    float t = 0.0f;
    if (f.t_at(t, s, f.value) != 1) continue;
    D3DVECTOR p;
    segment_point_at(p, s, t);
    // Rounding can leave the point a hair off the face and contains would then refuse it, so the
    // coordinate is set exactly.
    if (f.axis == 0) p.x = f.value;
    if (f.axis == 1) p.y = f.value;
    if (f.axis == 2) p.z = f.value;
    if (t >= 0.0f && t <= 1.0f && box.contains(p)) return true;
  }
  return false;
}

bool segment_intersects_sphere(const Segment& s, const Sphere& sphere) {
  float r2 = sphere.radius * sphere.radius;
  if (length_sq(s.start - sphere.centre) <= r2 || length_sq(s.end - sphere.centre) <= r2) return true;
  D3DVECTOR p;
  segment_point_at(p, s, segment_closest_t(s, sphere.centre));
  return length_sq(p - sphere.centre) <= r2;
}

// Solves for t, u and v with cross products; the point hit is triangle[0] + u * e1 + v * e2. t is
// not checked against 0..1, so that is left to the caller, and u and v may be overwritten even
// when the answer is false.
bool segment_intersects_triangle(float& t, const Segment& s, const D3DVECTOR* triangle, float& u, float& v) {
  D3DVECTOR dir = s.end - s.start;
  D3DVECTOR e1 = triangle[1] - triangle[0];
  D3DVECTOR e2 = triangle[2] - triangle[0];
  D3DVECTOR p, q;
  cross_product(p, dir, e2);
  float det = dot_product(e1, p);
  // Turns away triangles seen edge-on or from behind, where det is near zero or negative.
  if (det < 0.0001f) return false;
  D3DVECTOR sv = s.start - triangle[0];
  u = dot_product(sv, p);
  // u and v still carry the factor det, so they are compared with det, and the one division waits
  // until a hit is sure.
  if (u < 0.0f || u > det) return false;
  cross_product(q, sv, e1);
  v = dot_product(dir, q);
  if (v < 0.0f || u + v > det) return false;
  float inv = 1.0f / det;
  t = dot_product(e2, q) * inv;
  u *= inv;
  v *= inv;
  return true;
}
