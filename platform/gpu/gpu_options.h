// Settings of the graphics stand-in that tests change: what the device reports and accepts.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gpu/gpu_types.h"

struct GpuOptions {
  // Applied to the caps every backend reports (adapter and device), e.g. clip planes, pixel-shader
  // version, hardware transform and lighting.
  std::function<void(GpuCaps&)> adjust_caps;
  // Depth-stencil formats the adapter offers, in no particular order; empty keeps the backend's own.
  std::vector<uint32_t> depth_formats;
  // How many CLIPPLANEENABLE bits the device accepts when it reports no user clip planes (0..6).
  uint32_t clip_plane_probe_limit = 6;

  void reset() { *this = GpuOptions(); }
};

extern GpuOptions gpu_options;

bool gpu_is_depth_format(uint32_t format);
// Stencil bits of a depth format.
uint32_t gpu_depth_stencil_bits(uint32_t format);

// Stride of an FVF code and the stream-0 declaration it stands for (register numbers D3DVSDE_*).
uint32_t gpu_fvf_stride(uint32_t fvf);
std::vector<GpuVertexElement> gpu_fvf_declaration(uint32_t fvf);
