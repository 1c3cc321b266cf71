// The library's exported functions (built into the library only; the program calls them through its
// table of function pointers).
#pragma once

#include "platform/v3d/v3d_api.h"

extern "C" {
// Non-zero when the running processor can execute this variant.
V3D_EXPORT int vertexf_check_cpu();

V3D_EXPORT float dot_product(const D3DVECTOR* a, const D3DVECTOR* b);
V3D_EXPORT D3DVECTOR* cross_product(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b);
V3D_EXPORT float length(const D3DVECTOR* v);
V3D_EXPORT float length_sq(const D3DVECTOR* v);
// out = v / |v|; a zero vector gives (0, 0, 0). out may be v.
V3D_EXPORT D3DVECTOR* vector_normalize(D3DVECTOR* out, const D3DVECTOR* v);
// out = (x, y, z, 1) x m. out may be p.
V3D_EXPORT D3DVECTOR* point_transform(D3DVECTOR* out, const D3DVECTOR* p, const D3DMATRIX* m);
// out = (x, y, z, 0) x m. out may be v.
V3D_EXPORT D3DVECTOR* vector_transform(D3DVECTOR* out, const D3DVECTOR* v, const D3DMATRIX* m);
// out = a x b (a applied first). out may be a or b.
V3D_EXPORT D3DMATRIX* matrix_multiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b);
// m = m followed by a translation by v.
V3D_EXPORT D3DMATRIX* matrix_multiply_translation(D3DMATRIX* m, const D3DVECTOR* v);
// out = inverse of m; a singular matrix gives the identity. out may be m.
V3D_EXPORT D3DMATRIX* matrix_inverse(D3DMATRIX* out, const D3DMATRIX* m);
// out = transpose of m. out may be m.
V3D_EXPORT D3DMATRIX* matrix_transpose(D3DMATRIX* out, const D3DMATRIX* m);
// For each of the first count vertices: position and normal blended from its influences, each moved by
// the matrix of its bone index. Strides are in bytes; a normal stride of 0 writes one scratch vector.
V3D_EXPORT void skin_deform(int count, D3DVECTOR* positions, int position_stride, D3DVECTOR* normals,
                            int normal_stride, const SkinVertex* vertices, int vertex_stride,
                            const D3DMATRIX* matrices, int matrix_stride);
}
