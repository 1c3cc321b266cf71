// Binary interface of the vector-math library (V3D_87.DLL and its processor variants V3D_SSE.DLL,
// V3D_K3D.DLL, V3D_X87.DLL): the skin-vertex record and the signatures of the exports. The program
// loads the library at run time and calls it through the table in foundation/v3d_lib.h; the exported
// functions themselves are declared only inside the library (platform/v3d/v3d_exports.h).
#pragma once

#include <cstdint>

#include "platform/d3d_types.h"

#if defined(V3D_BUILDING_LIBRARY)
#define V3D_EXPORT __attribute__((visibility("default")))
#else
#define V3D_EXPORT
#endif

// Per-vertex bone influences of a skinned mesh; the skin reads the fields directly.
class V3D_EXPORT SkinVertex {
 public:
  struct Influence {
    int32_t bone;        // index of the matrix that moves the vertex
    D3DVECTOR position;  // the vertex in that bone's space
    D3DVECTOR normal;    // the normal in that bone's space
    float weight;
  };
  static constexpr int max_influences = 4;

  int32_t influence_count;
  Influence influences[max_influences];

  // Empty record, no influences.
  void init();
  // Releases the record (it owns nothing; it becomes empty).
  void deinit();
  // Adds one influence; answers 1 when it was stored, 0 when it was refused (negative bone, or a fifth
  // influence no heavier than the lightest one kept; a heavier fifth one replaces the lightest).
  int add_bone(int bone, const D3DVECTOR* position, const D3DVECTOR* normal, float weight);
  // Scales the weights so that they add up to 1 (unchanged when their sum is not positive).
  void normalize();
};
static_assert(sizeof(SkinVertex::Influence) == 32);
static_assert(sizeof(SkinVertex) == 132);

// Signatures of the exports, as the program's table holds them.
namespace v3d_fn {
using CheckCpu = int (*)();
using DotProduct = float (*)(const D3DVECTOR*, const D3DVECTOR*);
using CrossProduct = D3DVECTOR* (*)(D3DVECTOR*, const D3DVECTOR*, const D3DVECTOR*);
using Length = float (*)(const D3DVECTOR*);
using VectorNormalize = D3DVECTOR* (*)(D3DVECTOR*, const D3DVECTOR*);
using Transform = D3DVECTOR* (*)(D3DVECTOR*, const D3DVECTOR*, const D3DMATRIX*);
using MatrixMultiply = D3DMATRIX* (*)(D3DMATRIX*, const D3DMATRIX*, const D3DMATRIX*);
using MatrixMultiplyTranslation = D3DMATRIX* (*)(D3DMATRIX*, const D3DVECTOR*);
using MatrixUnary = D3DMATRIX* (*)(D3DMATRIX*, const D3DMATRIX*);
using SkinDeform = void (*)(int, D3DVECTOR*, int, D3DVECTOR*, int, const SkinVertex*, int, const D3DMATRIX*,
                            int);
// The members of SkinVertex, called with the record as first argument.
using SkinVertexInit = void (*)(SkinVertex*);
using SkinVertexAddBone = int (*)(SkinVertex*, int, const D3DVECTOR*, const D3DVECTOR*, float);
}  // namespace v3d_fn

// Exported names of the SkinVertex members (Itanium C++ mangling).
#define V3D_SYM_SKIN_VERTEX_INIT "_ZN10SkinVertex4initEv"
#define V3D_SYM_SKIN_VERTEX_DEINIT "_ZN10SkinVertex6deinitEv"
#define V3D_SYM_SKIN_VERTEX_ADD_BONE "_ZN10SkinVertex8add_boneEiPK9D3DVECTORS2_f"
#define V3D_SYM_SKIN_VERTEX_NORMALIZE "_ZN10SkinVertex9normalizeEv"
