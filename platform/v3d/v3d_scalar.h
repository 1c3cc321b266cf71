// Plain scalar kernels of the vector-math library, shared by the variants (inside the library only).
#pragma once

#include <cmath>

#include "platform/matrix_product.h"
#include "platform/v3d/v3d_api.h"

namespace v3d_scalar {

inline float dot(const D3DVECTOR& a, const D3DVECTOR& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Right-hand rule order: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping the arguments
// flips the sign.
inline D3DVECTOR cross(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline D3DVECTOR normalize(const D3DVECTOR& v) {
  float len = std::sqrt(dot(v, v));
  // The negated test also catches a NaN length, and it keeps the division below from seeing zero.
  // A vector (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
  if (!(len > 0.0f)) return {0.0f, 0.0f, 0.0f};
  float inv = 1.0f / len;
  return {v.x * inv, v.y * inv, v.z * inv};
}

// Row vector times matrix, so the translation sits in row 3 and is added unscaled. The fourth
// component of the product is not computed and there is no divide by it, so a projection matrix
// does not give projected coordinates here.
inline D3DVECTOR point(const D3DVECTOR& p, const D3DMATRIX& m) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Same as point without row 3: a translation must not change a direction.
inline D3DVECTOR direction(const D3DVECTOR& v, const D3DMATRIX& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

inline D3DMATRIX identity() {
  D3DMATRIX r{};
  r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
  return r;
}

// General 4x4 inverse by cofactors (in double); a singular matrix gives the identity.
inline D3DMATRIX inverse(const D3DMATRIX& src) {
  double a[16];
  // Flattened row by row, so a[6] is m[1][2]. Double precision limits the rounding lost when the
  // large products below cancel.
  for (int i = 0; i < 16; ++i) a[i] = src.m[i / 4][i % 4];
  double inv[16];
  // inv receives the cofactors already transposed: inv[4] belongs to a[1], and inv[1] to a[4].
  // Dividing by the determinant is then all that is left to do.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expansion along the first row, reusing the cofactors of a[0] to a[3].
  double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Only an exact zero or a non-finite determinant falls back to the identity; a nearly singular
  // matrix is still inverted and can give very large values.
  if (det == 0.0 || !std::isfinite(det)) return identity();
  double s = 1.0 / det;
  D3DMATRIX r;
  // For a diagonal of 2, 2, 2, 1 the determinant is 8 and inv[0] is 4, so r.m[0][0] is 0.5.
  // Narrowing to float comes last.
  for (int i = 0; i < 16; ++i) r.m[i / 4][i % 4] = static_cast<float>(inv[i] * s);
  return r;
}

inline D3DMATRIX transpose(const D3DMATRIX& m) {
  // Filled in a local, so assigning the result over the source matrix works.
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
  return r;
}

// m followed by a translation: the translation column acts through column 3 of m.
inline void multiply_translation(D3DMATRIX& m, const D3DVECTOR& v) {
  for (int i = 0; i < 4; ++i) {
    // With a fourth column of 0, 0, 0, 1 just row 3 changes: a translation of (1, 2, 3) followed
    // by v = (10, 0, 0) becomes (11, 2, 3). Other values in that column make the remaining rows
    // change too.
    float w = m.m[i][3];
    m.m[i][0] += w * v.x;
    m.m[i][1] += w * v.y;
    m.m[i][2] += w * v.z;
  }
}

// The stride is in bytes, so matrices may be spaced wider than their own size: index 2 with stride
// 64 is 128 bytes in. The index is not checked against the array.
inline const D3DMATRIX& matrix_at(const D3DMATRIX* base, int stride, int index) {
  return *reinterpret_cast<const D3DMATRIX*>(reinterpret_cast<const char*>(base) +
                                             static_cast<long>(index) * stride);
}

}  // namespace v3d_scalar
