/*
 * Holds the global options object and interprets format codes: which are depth formats, how many
 * stencil bits they carry and what vertex layout an FVF code describes. The stride is computed
 * from the declaration list, so a change to the layout carries over to it.
 */
#include "platform/gpu/gpu_options.h"

GpuOptions gpu_options;

bool gpu_is_depth_format(uint32_t format) {
  switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
      return true;
    default:
      return false;
  }
}

uint32_t gpu_depth_stencil_bits(uint32_t format) {
  switch (format) {
    case D3DFMT_D15S1:
      return 1;
    case D3DFMT_D24S8:
      return 8;
    case D3DFMT_D24X4S4:
      return 4;
    default:
      // Also reached by formats that are not depth formats, so 0 does not tell the two cases
      // apart.
      return 0;
  }
}

static uint32_t texcoord_floats(uint32_t fvf, uint32_t set) {
  // Each set has two bits, starting at bit 16, and clear bits mean two floats. An fvf of 0x40000
  // gives set 1 the value 1, hence three floats.
  switch ((fvf >> (16 + 2 * set)) & 3) {
    case 0:
      return 2;
    case 1:
      return 3;
    case 2:
      return 4;
    default:
      return 1;
  }
}

std::vector<GpuVertexElement> gpu_fvf_declaration(uint32_t fvf) {
  std::vector<GpuVertexElement> out;
  uint32_t offset = 0;
  auto add = [&](uint8_t type, uint8_t reg, uint32_t size) {
    out.push_back({offset, type, reg});
    offset += size;
  };
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
      add(D3DVSDT_FLOAT3, D3DVSDE_POSITION, 12);
      break;
    case D3DFVF_XYZRHW:
      add(D3DVSDT_FLOAT4, D3DVSDE_POSITION, 16);
      break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5: {
      add(D3DVSDT_FLOAT3, D3DVSDE_POSITION, 12);
      // The XYZB codes are 2 apart, so XYZB3 gives 3 betas. With the last one holding packed
      // indices, 2 weights remain, and XYZB1 would leave none.
      uint32_t betas = ((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZB1) / 2 + 1;
      bool ubyte_last = (fvf & D3DFVF_LASTBETA_UBYTE4) != 0;
      uint32_t weights = ubyte_last ? betas - 1 : betas;
      if (weights > 0)
        add(static_cast<uint8_t>(D3DVSDT_FLOAT1 + (weights > 4 ? 3 : weights - 1)), D3DVSDE_BLENDWEIGHT,
            4 * weights);
      if (ubyte_last) add(D3DVSDT_UBYTE4, D3DVSDE_BLENDINDICES, 4);
      break;
    }
    default:
      break;
  }
  // The order of these steps is the order of the fields in memory; moving one shifts the offsets
  // of those after it.
  if (fvf & D3DFVF_NORMAL) add(D3DVSDT_FLOAT3, D3DVSDE_NORMAL, 12);
  if (fvf & D3DFVF_PSIZE) add(D3DVSDT_FLOAT1, D3DVSDE_PSIZE, 4);
  if (fvf & D3DFVF_DIFFUSE) add(D3DVSDT_D3DCOLOR, D3DVSDE_DIFFUSE, 4);
  if (fvf & D3DFVF_SPECULAR) add(D3DVSDT_D3DCOLOR, D3DVSDE_SPECULAR, 4);
  uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // The count field can hold more than 8, and set 8 would shift a 32-bit value by 32 in
  // texcoord_floats, which is undefined.
  if (sets > 8) sets = 8;
  for (uint32_t i = 0; i < sets; ++i) {
    uint32_t n = texcoord_floats(fvf, i);
    add(static_cast<uint8_t>(D3DVSDT_FLOAT1 + n - 1), static_cast<uint8_t>(D3DVSDE_TEXCOORD0 + i), 4 * n);
  }
  return out;
}

uint32_t gpu_fvf_stride(uint32_t fvf) {
  // Indexed by the D3DVSDT_* type. Position plus diffuse ends with a colour at offset 12, so the
  // stride is 12 + 4 = 16; an empty declaration gives 0.
  static constexpr uint32_t sizes[] = {4, 8, 12, 16, 4, 4, 4, 8};
  uint32_t stride = 0;
  for (const GpuVertexElement& e : gpu_fvf_declaration(fvf)) stride = e.offset + sizes[e.type];
  return stride;
}
