// SSE variant (V3D_SSE.DLL): the hot kernels in SSE intrinsics, the rest shared with the scalar code.
#include "platform/os/cpu_features.h"
#include "platform/v3d/v3d_exports.h"
#include "platform/v3d/v3d_scalar.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
// Selects which half of the kernels is built and whether the processor check can succeed, so the
// two stay in step.
#define V3D_HAVE_SSE 1
#endif

using namespace v3d_scalar;

int vertexf_check_cpu() {
#if defined(V3D_HAVE_SSE)
  // The build-time test says the compiler may emit SSE2; this asks whether the running processor
  // can execute it.
  return cpu_has_sse2() ? 1 : 0;
#else
  // The exports still exist in such a build, but the zero makes the installer pass over this
  // variant.
  return 0;
#endif
}

float dot_product(const D3DVECTOR* a, const D3DVECTOR* b) {
  return dot(*a, *b);
}

// cross returns a finished value before out is assigned, so out may be one of the inputs.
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

#if defined(V3D_HAVE_SSE)

namespace {

// Writes exactly 12 bytes. A full 16-byte store would overwrite whatever follows the vector, such
// as the next field of a vertex.
inline void store3(D3DVECTOR* out, __m128 v) {
  _mm_storel_pi(reinterpret_cast<__m64*>(&out->x), v);
  // movehl brings lane 2, the z value, down to lane 0, where the single-float store takes it from.
  _mm_store_ss(&out->z, _mm_movehl_ps(v, v));
}

// Reads 12 bytes and yields (x, y, z, 0), so a vector at the very end of a buffer is not read
// past.
inline __m128 load3(const D3DVECTOR* v) {
  __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v->x));
  return _mm_movelh_ps(xy, _mm_load_ss(&v->z));
}

// Copies lane i into all four lanes. The index must be a compile-time constant because it becomes
// part of the shuffle instruction.
#define V3D_SPLAT(v, i) _mm_shuffle_ps((v), (v), _MM_SHUFFLE(i, i, i, i))

}  // namespace

D3DVECTOR* point_transform(D3DVECTOR* out, const D3DVECTOR* p, const D3DMATRIX* m) {
  __m128 v = load3(p);
  // Adds the matrix rows scaled by x, y and z; row 3 goes in unscaled because w is 1. The terms
  // are summed in pairs, unlike the scalar kernel, so the last bits may differ. The unaligned
  // loads put no 16-byte alignment demand on the matrix.
  __m128 r =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(m->m[0]), V3D_SPLAT(v, 0)),
                            _mm_mul_ps(_mm_loadu_ps(m->m[1]), V3D_SPLAT(v, 1))),
                 _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(m->m[2]), V3D_SPLAT(v, 2)), _mm_loadu_ps(m->m[3])));
  // The sum is complete in a register by now, so out may be p.
  store3(out, r);
  return out;
}

D3DVECTOR* vector_transform(D3DVECTOR* out, const D3DVECTOR* v, const D3DMATRIX* m) {
  __m128 a = load3(v);
  // Row 3 is left out, so the translation has no effect on a direction.
  __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(m->m[0]), V3D_SPLAT(a, 0)),
                                   _mm_mul_ps(_mm_loadu_ps(m->m[1]), V3D_SPLAT(a, 1))),
                        _mm_mul_ps(_mm_loadu_ps(m->m[2]), V3D_SPLAT(a, 2)));
  store3(out, r);
  return out;
}

// Each row of the product as one SSE vector: the rows of b scaled by a's row and summed in pairs, so
// the last bit may differ from matrix_product. All of a and b is read before out is written.
D3DMATRIX* matrix_multiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b) {
  __m128 b0 = _mm_loadu_ps(b->m[0]), b1 = _mm_loadu_ps(b->m[1]);
  __m128 b2 = _mm_loadu_ps(b->m[2]), b3 = _mm_loadu_ps(b->m[3]);
  __m128 rows[4];
  for (int i = 0; i < 4; ++i) {
    __m128 r = _mm_loadu_ps(a->m[i]);
    // Row i of the product is b's rows weighted by the four entries of a's row i: a row of (0, 0,
    // 0, 1) yields row 3 of b.
    rows[i] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, V3D_SPLAT(r, 0)), _mm_mul_ps(b1, V3D_SPLAT(r, 1))),
                         _mm_add_ps(_mm_mul_ps(b2, V3D_SPLAT(r, 2)), _mm_mul_ps(b3, V3D_SPLAT(r, 3))));
  }
  for (int i = 0; i < 4; ++i) _mm_storeu_ps(out->m[i], rows[i]);
  return out;
}

// Same blend as the scalar version, but the position and normal are multiplied by the weight
// before the matrix instead of after it. The results agree up to rounding.
void skin_deform(int count, D3DVECTOR* positions, int position_stride, D3DVECTOR* normals, int normal_stride,
                 const SkinVertex* vertices, int vertex_stride, const D3DMATRIX* matrices,
                 int matrix_stride) {
  char* pos_out = reinterpret_cast<char*>(positions);
  char* nrm_out = reinterpret_cast<char*>(normals);
  const char* sv = reinterpret_cast<const char*>(vertices);
  const char* mats = reinterpret_cast<const char*>(matrices);
  for (int i = 0; i < count; ++i) {
    const SkinVertex& v = *reinterpret_cast<const SkinVertex*>(sv);
    __m128 acc_p = _mm_setzero_ps();
    __m128 acc_n = _mm_setzero_ps();
    // Caps the count at the four slots. A zero or negative count leaves both sums at zero, and
    // zero vectors are written.
    int n = v.influence_count > SkinVertex::max_influences ? SkinVertex::max_influences : v.influence_count;
    for (int k = 0; k < n; ++k) {
      const SkinVertex::Influence& inf = v.influences[k];
      // The bone index is scaled by a byte stride, so the offset is added to a char pointer before
      // the cast to float.
      const float* m = reinterpret_cast<const float*>(mats + static_cast<long>(inf.bone) * matrix_stride);
      __m128 r0 = _mm_loadu_ps(m), r1 = _mm_loadu_ps(m + 4), r2 = _mm_loadu_ps(m + 8),
             r3 = _mm_loadu_ps(m + 12);
      // position x, y, z, normal.x and normal x, y, z, weight: both loads stay inside the influence.
      __m128 pos = _mm_loadu_ps(&inf.position.x);
      // The normal starts at byte 16 of the 32-byte influence and the weight at byte 28, so this
      // load ends on the record's last byte. Reordering or resizing the fields breaks both loads.
      __m128 nrm = _mm_loadu_ps(&inf.normal.x);
      // Taken before nrm is scaled, since scaling turns its lane 3 into the weight squared.
      __m128 w = V3D_SPLAT(nrm, 3);
      pos = _mm_mul_ps(pos, w);
      nrm = _mm_mul_ps(nrm, w);
      // The position already carries the weight, so row 3 must be scaled by it here: a translation
      // of 8 with weight 0.25 adds 2. Lane 3 of pos is a leftover normal.x and is not used.
      acc_p = _mm_add_ps(
          acc_p, _mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, V3D_SPLAT(pos, 0)), _mm_mul_ps(r1, V3D_SPLAT(pos, 1))),
                            _mm_add_ps(_mm_mul_ps(r2, V3D_SPLAT(pos, 2)), _mm_mul_ps(r3, w))));
      // No row 3 term, as normals ignore translation.
      acc_n = _mm_add_ps(
          acc_n, _mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, V3D_SPLAT(nrm, 0)), _mm_mul_ps(r1, V3D_SPLAT(nrm, 1))),
                            _mm_mul_ps(r2, V3D_SPLAT(nrm, 2))));
    }
    // Lane 3 of both sums is dropped by the 12-byte stores.
    store3(reinterpret_cast<D3DVECTOR*>(pos_out), acc_p);
    store3(reinterpret_cast<D3DVECTOR*>(nrm_out), acc_n);
    pos_out += position_stride;
    nrm_out += normal_stride;
    sv += vertex_stride;
  }
}

#else  // no SSE on this target: the scalar kernels, and vertexf_check_cpu answers 0

// This and the functions below keep the set of exports complete when SSE is not available to the
// compiler.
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

void skin_deform(int count, D3DVECTOR* positions, int position_stride, D3DVECTOR* normals, int normal_stride,
                 const SkinVertex* vertices, int vertex_stride, const D3DMATRIX* matrices,
                 int matrix_stride) {
  char* pos_out = reinterpret_cast<char*>(positions);
  char* nrm_out = reinterpret_cast<char*>(normals);
  const char* sv = reinterpret_cast<const char*>(vertices);
  for (int i = 0; i < count; ++i) {
    const SkinVertex& v = *reinterpret_cast<const SkinVertex*>(sv);
    // Both sums start at zero, which is also what a vertex without influences receives.
    D3DVECTOR p{0, 0, 0}, q{0, 0, 0};
    int n = v.influence_count > SkinVertex::max_influences ? SkinVertex::max_influences : v.influence_count;
    for (int k = 0; k < n; ++k) {
      const SkinVertex::Influence& inf = v.influences[k];
      const D3DMATRIX& m = matrix_at(matrices, matrix_stride, inf.bone);
      D3DVECTOR a = point(inf.position, m), b = direction(inf.normal, m);
      // The weight is applied after the transform, so it scales the translation along with the
      // rest.
      p = {p.x + a.x * inf.weight, p.y + a.y * inf.weight, p.z + a.z * inf.weight};
      q = {q.x + b.x * inf.weight, q.y + b.y * inf.weight, q.z + b.z * inf.weight};
    }
    *reinterpret_cast<D3DVECTOR*>(pos_out) = p;
    *reinterpret_cast<D3DVECTOR*>(nrm_out) = q;
    pos_out += position_stride;
    nrm_out += normal_stride;
    sv += vertex_stride;
  }
}

#endif
