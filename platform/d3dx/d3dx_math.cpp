/*
 * Builds and applies matrices, quaternions and planes for row vectors: a point multiplies a matrix
 * from the left, so translation sits in row 3. The rotation builders start from
 * d3dx_matrix_identity and overwrite just the upper 3x3 cells they need. Functions with an out
 * argument return it as well, so calls can be nested, but d3dx_matrix_inverse may return null
 * instead. Angles are in radians, and no state is kept between calls.
 */
#include "platform/d3dx/d3dx_math.h"

#include <cmath>

namespace {

D3DVECTOR sub(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// The order of the operands sets the sign: (1,0,0) x (0,1,0) = (0,0,1), and swapping them gives
// (0,0,-1), which would turn round the planes built from it.
D3DVECTOR cross(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const D3DVECTOR& a, const D3DVECTOR& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

D3DMATRIX* d3dx_matrix_identity(D3DMATRIX* out) {
  *out = D3DMATRIX{};
  out->m[0][0] = out->m[1][1] = out->m[2][2] = out->m[3][3] = 1.0f;
  return out;
}

// A quarter turn takes (0,1,0) to (0,0,1): with row vectors the image of the y axis is simply row
// 1.
D3DMATRIX* d3dx_matrix_rotation_x(D3DMATRIX* out, float angle) {
  float s = std::sin(angle), c = std::cos(angle);
  d3dx_matrix_identity(out);
  out->m[1][1] = c;
  out->m[1][2] = s;
  out->m[2][1] = -s;
  out->m[2][2] = c;
  return out;
}

// The minus sign is in row 0 here, unlike the x and z rotations, because the cycle runs z to x: a
// quarter turn takes (0,0,1) to (1,0,0).
D3DMATRIX* d3dx_matrix_rotation_y(D3DMATRIX* out, float angle) {
  float s = std::sin(angle), c = std::cos(angle);
  d3dx_matrix_identity(out);
  out->m[0][0] = c;
  out->m[0][2] = -s;
  out->m[2][0] = s;
  out->m[2][2] = c;
  return out;
}

D3DMATRIX* d3dx_matrix_rotation_z(D3DMATRIX* out, float angle) {
  float s = std::sin(angle), c = std::cos(angle);
  d3dx_matrix_identity(out);
  out->m[0][0] = c;
  out->m[0][1] = s;
  out->m[1][0] = -s;
  out->m[1][1] = c;
  return out;
}

D3DMATRIX* d3dx_matrix_rotation_axis(D3DMATRIX* out, const D3DVECTOR* axis, float angle) {
  float len = std::sqrt(dot(*axis, *axis));
  d3dx_matrix_identity(out);
  // Written as a negated test so that a NaN length also leaves with the identity already stored in
  // out.
  if (!(len > 0.0f)) return out;
  float x = axis->x / len, y = axis->y / len, z = axis->z / len;
  // Axis-angle formula with t = 1 - cos. For the axis (0,0,1) the t terms vanish except in m[2][2]
  // = t + c = 1, and the rest equals d3dx_matrix_rotation_z.
  float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
  out->m[0][0] = t * x * x + c;
  out->m[0][1] = t * x * y + s * z;
  out->m[0][2] = t * x * z - s * y;
  out->m[1][0] = t * x * y - s * z;
  out->m[1][1] = t * y * y + c;
  out->m[1][2] = t * y * z + s * x;
  out->m[2][0] = t * x * z + s * y;
  out->m[2][1] = t * y * z - s * x;
  out->m[2][2] = t * z * z + c;
  return out;
}

// Expects a unit quaternion, since nothing here divides by its length. Each term is a product of
// two components, so q and -q give the same matrix. For q = (0, 0, 0.7071, 0.7071), m[0][0] = 1 -
// 2 * 0.5 = 0 and m[0][1] = 2 * 0.5 = 1, a quarter turn about z.
D3DMATRIX* d3dx_matrix_rotation_quaternion(D3DMATRIX* out, const D3DXQUATERNION* q) {
  float x = q->x, y = q->y, z = q->z, w = q->w;
  d3dx_matrix_identity(out);
  out->m[0][0] = 1.0f - 2.0f * (y * y + z * z);
  out->m[0][1] = 2.0f * (x * y + z * w);
  out->m[0][2] = 2.0f * (x * z - y * w);
  out->m[1][0] = 2.0f * (x * y - z * w);
  out->m[1][1] = 1.0f - 2.0f * (x * x + z * z);
  out->m[1][2] = 2.0f * (y * z + x * w);
  out->m[2][0] = 2.0f * (x * z + y * w);
  out->m[2][1] = 2.0f * (y * z - x * w);
  out->m[2][2] = 1.0f - 2.0f * (x * x + y * y);
  return out;
}

D3DMATRIX* d3dx_matrix_inverse(D3DMATRIX* out, float* det, const D3DMATRIX* m) {
  // Cofactors in double: rows of 2x2 minors of the top and bottom halves.
  double a[4][4];
  // Working on a copy lets out and m be the same matrix.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) a[i][j] = m->m[i][j];
  // s0..s5 are the minors of rows 0 and 1, c0..c5 those of rows 2 and 3, both over the column
  // pairs 01, 02, 03, 12, 13, 23.
  double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  // Each minor of the top half meets the one over the two other columns: s0 (columns 0, 1) pairs
  // with c5 (columns 2, 3). For diag(2, 2, 2, 1), s0 = 4 and c5 = 2, so d = 8 and r[0][0] = 2 * 2
  // / 8 = 0.5.
  double d = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // Stored before the test below, so the caller gets the determinant even when the answer is null.
  if (det) *det = static_cast<float>(d);
  // Only an exact zero counts as singular; a tiny determinant is still inverted. An infinite or
  // NaN determinant is refused too.
  if (d == 0.0 || !std::isfinite(d)) return nullptr;
  double k = 1.0 / d;
  double r[4][4];
  r[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k;
  r[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k;
  r[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k;
  r[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k;
  r[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k;
  r[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k;
  r[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k;
  r[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k;
  r[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k;
  r[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k;
  r[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k;
  r[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k;
  r[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k;
  r[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k;
  r[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k;
  r[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = static_cast<float>(r[i][j]);
  return out;
}

D3DMATRIX* d3dx_matrix_perspective_fov_lh(D3DMATRIX* out, float fovy, float aspect, float zn, float zf) {
  float ys = 1.0f / std::tan(fovy * 0.5f);
  float xs = ys / aspect;
  *out = D3DMATRIX{};
  out->m[0][0] = xs;
  out->m[1][1] = ys;
  // With m[2][3] = 1 the resulting w is the view depth, and dividing by it maps zn to 0 and zf to
  // 1. For zn = 1, zf = 101: m[2][2] = 1.01 and m[3][2] = -1.01, so z = 101 gives (102.01 - 1.01)
  // / 101 = 1. zn and zf must differ.
  out->m[2][2] = zf / (zf - zn);
  out->m[2][3] = 1.0f;
  out->m[3][2] = -zn * zf / (zf - zn);
  return out;
}

D3DMATRIX* d3dx_matrix_ortho_lh(D3DMATRIX* out, float w, float h, float zn, float zf) {
  d3dx_matrix_identity(out);
  out->m[0][0] = 2.0f / w;
  out->m[1][1] = 2.0f / h;
  // Depth becomes (z - zn) / (zf - zn) and w stays 1, so no perspective divide takes effect. w, h
  // and zf - zn are divisors and must not be zero.
  out->m[2][2] = 1.0f / (zf - zn);
  out->m[3][2] = zn / (zn - zf);
  return out;
}

D3DVECTOR* d3dx_vec3_transform_coord(D3DVECTOR* out, const D3DVECTOR* v, const D3DMATRIX* m) {
  const auto& a = m->m;
  // Results are gathered in locals, as out may be the same vector as v.
  float x = v->x * a[0][0] + v->y * a[1][0] + v->z * a[2][0] + a[3][0];
  float y = v->x * a[0][1] + v->y * a[1][1] + v->z * a[2][1] + a[3][1];
  float z = v->x * a[0][2] + v->y * a[1][2] + v->z * a[2][2] + a[3][2];
  float w = v->x * a[0][3] + v->y * a[1][3] + v->z * a[2][3] + a[3][3];
  if (w != 0.0f) {
    x /= w;
    y /= w;
    z /= w;
  }
  *out = {x, y, z};
  return out;
}

D3DXQUATERNION* d3dx_quaternion_rotation_matrix(D3DXQUATERNION* out, const D3DMATRIX* m) {
  const auto& a = m->m;
  float trace = a[0][0] + a[1][1] + a[2][2];
  D3DXQUATERNION q;
  // The branches pick a component that is at least 1/2 for a true rotation, take it from the
  // square root and divide the others by four times it, so the divisor stays at 2 or more. The
  // upper 3x3 must be free of scale. The identity has trace 3, giving s = 4 and w = 1.
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;  // 4 w
    q.w = 0.25f * s;
    q.x = (a[1][2] - a[2][1]) / s;
    q.y = (a[2][0] - a[0][2]) / s;
    q.z = (a[0][1] - a[1][0]) / s;
  } else if (a[0][0] >= a[1][1] && a[0][0] >= a[2][2]) {
    // A half turn about x, diag(1, -1, -1), has trace -1 and lands here: s = sqrt(4) * 2 = 4, x =
    // 1, w = 0. The trace branch would have divided by zero.
    float s = std::sqrt(1.0f + a[0][0] - a[1][1] - a[2][2]) * 2.0f;  // 4 x
    q.x = 0.25f * s;
    q.y = (a[0][1] + a[1][0]) / s;
    q.z = (a[0][2] + a[2][0]) / s;
    q.w = (a[1][2] - a[2][1]) / s;
  } else if (a[1][1] >= a[2][2]) {
    float s = std::sqrt(1.0f + a[1][1] - a[0][0] - a[2][2]) * 2.0f;  // 4 y
    q.x = (a[0][1] + a[1][0]) / s;
    q.y = 0.25f * s;
    q.z = (a[1][2] + a[2][1]) / s;
    q.w = (a[2][0] - a[0][2]) / s;
  } else {
    float s = std::sqrt(1.0f + a[2][2] - a[0][0] - a[1][1]) * 2.0f;  // 4 z
    q.x = (a[0][2] + a[2][0]) / s;
    q.y = (a[1][2] + a[2][1]) / s;
    q.z = 0.25f * s;
    q.w = (a[0][1] - a[1][0]) / s;
  }
  *out = q;
  return out;
}

void d3dx_quaternion_to_axis_angle(const D3DXQUATERNION* q, D3DVECTOR* axis, float* angle) {
  if (axis) *axis = {q->x, q->y, q->z};
  // Rounding can push w just past 1, where acos gives NaN, hence the clamp. Either output pointer
  // may be null.
  float w = q->w > 1.0f ? 1.0f : (q->w < -1.0f ? -1.0f : q->w);
  if (angle) *angle = 2.0f * std::acos(w);
}

D3DXQUATERNION* d3dx_quaternion_slerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b,
                                      float t) {
  float cosine = a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
  float sign = 1.0f;
  // b and -b are the same rotation; a negative cosine means -b is nearer to a, so b's weight is
  // negated at the end.
  if (cosine < 0.0f) {
    cosine = -cosine;
    sign = -1.0f;
  }
  // Linear weights stand when the two are almost equal, because sin(theta) would be close to zero.
  // Otherwise, for cosine 0 and t = 0.5, theta is a quarter turn and both weights are 0.7071.
  float ka = 1.0f - t, kb = t;
  if (cosine < 0.9999f) {
    float theta = std::acos(cosine);
    float inv = 1.0f / std::sin(theta);
    ka = std::sin((1.0f - t) * theta) * inv;
    kb = std::sin(t * theta) * inv;
  }
  kb *= sign;
  *out = {ka * a->x + kb * b->x, ka * a->y + kb * b->y, ka * a->z + kb * b->z, ka * a->w + kb * b->w};
  return out;
}

D3DXPLANE* d3dx_plane_from_points(D3DXPLANE* out, const D3DVECTOR* p1, const D3DVECTOR* p2,
                                  const D3DVECTOR* p3) {
  D3DVECTOR n = cross(sub(*p2, *p1), sub(*p3, *p1));
  float len = std::sqrt(dot(n, n));
  // Points on one line give a zero normal, which is left as it is and makes all four plane values
  // zero.
  if (len > 0.0f) n = {n.x / len, n.y / len, n.z / len};
  return d3dx_plane_from_point_normal(out, p1, &n);
}

D3DXPLANE* d3dx_plane_from_point_normal(D3DXPLANE* out, const D3DVECTOR* point, const D3DVECTOR* normal) {
  *out = {normal->x, normal->y, normal->z, -dot(*point, *normal)};
  return out;
}

D3DXPLANE* d3dx_plane_normalize(D3DXPLANE* out, const D3DXPLANE* p) {
  float len = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
  if (!(len > 0.0f)) {
    *out = {0.0f, 0.0f, 0.0f, 0.0f};
    return out;
  }
  // d is scaled with the normal so the plane stays in place: (0, 0, 2, -10) becomes (0, 0, 1, -5).
  float inv = 1.0f / len;
  *out = {p->a * inv, p->b * inv, p->c * inv, p->d * inv};
  return out;
}
