// Vertex declarations in the manner of D3DX 8.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu_types.h"

constexpr uint32_t MAX_FVF_DECL_SIZE = 20;

// The stream-0 declaration of the vertices of an FVF code: registers by the fixed-function roles
// (position v0, blend weights v1, indices v2, normal v3, point size v4, diffuse v5, specular v6,
// texture sets from v7). D3DERR_INVALIDCALL for a code without a position.
GpuResult d3dx_declarator_from_fvf(uint32_t fvf, GpuVertexElement declaration[MAX_FVF_DECL_SIZE],
                                   uint32_t* count);
