// Plain scalar variant (V3D_X87.DLL, and V3D_K3D.DLL with V3D_VARIANT_K3D).
#include "platform/v3d/v3d_scalar.h"

#include "platform/os/cpu_features.h"
#include "platform/v3d/v3d_exports.h"

using namespace v3d_scalar;

int vertexf_check_cpu() {
#if defined(V3D_VARIANT_K3D)
  return cpu_has_3dnow() ? 1 : 0;
#else
  // Plain scalar code asks nothing special of the processor, so this build suits whatever the
  // variants before it in the installer's list do not.
  return 1;
#endif
}

float dot_product(const D3DVECTOR* a, const D3DVECTOR* b) {
  return dot(*a, *b);
}

// The kernel builds its result as a separate value before the assignment, so out may be a or b.
D3DVECTOR* cross_product(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b) {
  *out = cross(*a, *b);
  return out;
}

float length(const D3DVECTOR* v) {
  return std::sqrt(dot(*v, *v));
}

float length_sq(const D3DVECTOR* v) {
  return dot(*v, *v);
}

D3DVECTOR* vector_normalize(D3DVECTOR* out, const D3DVECTOR* v) {
  *out = normalize(*v);
  return out;
}

D3DVECTOR* point_transform(D3DVECTOR* out, const D3DVECTOR* p, const D3DMATRIX* m) {
  *out = point(*p, *m);
  return out;
}

D3DVECTOR* vector_transform(D3DVECTOR* out, const D3DVECTOR* v, const D3DMATRIX* m) {
  *out = direction(*v, *m);
  return out;
}

D3DMATRIX* matrix_multiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b) {
  *out = matrix_product(*a, *b);
  return out;
}

D3DMATRIX* matrix_multiply_translation(D3DMATRIX* m, const D3DVECTOR* v) {
  multiply_translation(*m, *v);
  return m;
}

D3DMATRIX* matrix_inverse(D3DMATRIX* out, const D3DMATRIX* m) {
  *out = inverse(*m);
  return out;
}

D3DMATRIX* matrix_transpose(D3DMATRIX* out, const D3DMATRIX* m) {
  *out = transpose(*m);
  return out;
}

// Blends each vertex as the sum of weight times transformed position. Two influences that put it
// at x = 2 and x = 4 with weights 0.25 and 0.75 give 3.5. The matrix array must cover the bone
// indices stored in the records.
void skin_deform(int count, D3DVECTOR* positions, int position_stride, D3DVECTOR* normals, int normal_stride,
                 const SkinVertex* vertices, int vertex_stride, const D3DMATRIX* matrices,
                 int matrix_stride) {
  // Strides count bytes, so the cursors are char pointers; this lets the vectors sit inside larger
  // vertex structures.
  char* pos_out = reinterpret_cast<char*>(positions);
  char* nrm_out = reinterpret_cast<char*>(normals);
  const char* sv = reinterpret_cast<const char*>(vertices);
  for (int i = 0; i < count; ++i) {
    const SkinVertex& v = *reinterpret_cast<const SkinVertex*>(sv);
    float px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0;
    // Caps the count at the slots that exist. With a zero or negative count the loop does not run
    // and the vertex is written as (0, 0, 0).
    int n = v.influence_count > SkinVertex::max_influences ? SkinVertex::max_influences : v.influence_count;
    for (int k = 0; k < n; ++k) {
      const SkinVertex::Influence& inf = v.influences[k];
      const D3DMATRIX& m = matrix_at(matrices, matrix_stride, inf.bone);
      D3DVECTOR p = point(inf.position, m);
      D3DVECTOR q = direction(inf.normal, m);
      // Used as stored, without dividing by their sum: weights adding up to 0.5 would pull the
      // vertex halfway to the origin, so records should be normalized beforehand.
      float w = inf.weight;
      px += p.x * w;
      py += p.y * w;
      pz += p.z * w;
      // The blended normal is not brought back to unit length.
      nx += q.x * w;
      ny += q.y * w;
      nz += q.z * w;
    }
    *reinterpret_cast<D3DVECTOR*>(pos_out) = {px, py, pz};
    *reinterpret_cast<D3DVECTOR*>(nrm_out) = {nx, ny, nz};
    pos_out += position_stride;
    nrm_out += normal_stride;
    sv += vertex_stride;
  }
}
