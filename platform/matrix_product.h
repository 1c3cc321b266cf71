// The product of two 4 x 4 row-major matrices (D3DMATRIX, GpuMatrix): with points as row vectors,
// p x (a x b) = (p x a) x b. Header-only, so the vector-math libraries, which link nothing of the
// program, use the same code.
#pragma once

// a x b. The result is returned, so it may be stored over either input.
template <typename Matrix>
constexpr Matrix matrix_product(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] =
          a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}
