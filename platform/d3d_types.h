// The 3D vector and 4x4 matrix of the whole program.
// World is Z-up (headings turn about Z). Matrices are row-major; points are row vectors multiplied on
// the left (p' = p x M); rows 0..2 are the local X, Y and Z axes, row 3 the translation.
#pragma once

struct D3DVECTOR {
  float x;
  float y;
  float z;
};
static_assert(sizeof(D3DVECTOR) == 12);

struct D3DMATRIX {
  float m[4][4];  // [row][column]
};
static_assert(sizeof(D3DMATRIX) == 64);
