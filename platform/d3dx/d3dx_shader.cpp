/*
 * Turns an FVF code into a vertex declaration in the caller's array, with a count that stays 0
 * when the code is refused.
 */
#include "platform/d3dx/d3dx_shader.h"

#include "platform/gpu/gpu_options.h"

GpuResult d3dx_declarator_from_fvf(uint32_t fvf, GpuVertexElement declaration[MAX_FVF_DECL_SIZE],
                                   uint32_t* count) {
  if (!declaration || !count) return D3DERR_INVALIDCALL;
  *count = 0;
  if ((fvf & D3DFVF_POSITION_MASK) == 0) return D3DERR_INVALIDCALL;
  std::vector<GpuVertexElement> elements = gpu_fvf_declaration(fvf);
  // Checked before copying, so the array is neither overrun nor partly filled.
  if (elements.size() > MAX_FVF_DECL_SIZE) return D3DERR_INVALIDCALL;
  for (size_t i = 0; i < elements.size(); ++i) declaration[i] = elements[i];
  *count = static_cast<uint32_t>(elements.size());
  return D3D_OK;
}
