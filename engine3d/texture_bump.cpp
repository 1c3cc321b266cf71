/*
 * Builds a bump texture out of a height map and holds the result like the other 2D kinds, through
 * the shared helpers of texture_2d. The manager passes the loaded height map to make_bump_map and
 * attaches what comes back. For each level the map stores the slopes in x and y as differences
 * between neighbouring heights.
 */
#include "engine3d/texture_bump.h"

#include <algorithm>

#include "engine3d/render_device.h"
#include "engine3d/texture_2d.h"
#include "platform/d3dx/d3dx_texture.h"

TextureBump::~TextureBump() {
  if (texture) texture->release();
  texture = nullptr;
}

int32_t TextureBump::memory_size() {
  return texture_memory_size(texture);
}
int32_t TextureBump::alpha_kind() {
  return texture_alpha_kind(*this, texture);
}
int32_t TextureBump::alpha_bits() {
  return texture_alpha_bits(*this, texture);
}

void TextureBump::attach_loaded(GpuTexture* loaded, int32_t texture_kind) {
  texture_attach_loaded(*this, texture, loaded, texture_kind);
}

void TextureBump::make_bump_map(GpuTexture* height_map, GpuTexture** out) {
  *out = nullptr;
  if (!height_map) return;
  GpuSurfaceDesc d;
  if (gpu_failed(height_map->get_level_desc(0, &d))) return;
  // The height lookup steps four bytes per texel, so formats other than these two 32-bit ones are
  // refused and out stays null.
  if (d.format != D3DFMT_A8R8G8B8 && d.format != D3DFMT_X8R8G8B8) return;
  GpuDevice* device = height_map->get_device();
  GpuTexture* bump = nullptr;
  if (gpu_failed(d3dx_create_texture(device, d.width, d.height, height_map->get_level_count(), 0, D3DFMT_V8U8,
                                     D3DPOOL_MANAGED, &bump)))
    return;
  const uint32_t levels = std::min(height_map->get_level_count(), bump->get_level_count());
  for (uint32_t l = 0; l < levels; ++l) {
    GpuSurfaceDesc hd, bd;
    GpuLockedRect hr, br;
    if (gpu_failed(height_map->get_level_desc(l, &hd)) || gpu_failed(bump->get_level_desc(l, &bd))) continue;
    if (gpu_failed(height_map->lock_rect(l, &hr, nullptr, 0))) continue;
    if (gpu_failed(bump->lock_rect(l, &br, nullptr, 0))) {
      height_map->unlock_rect(l);
      continue;
    }
    const uint32_t w = std::min(hd.width, bd.width), h = std::min(hd.height, bd.height);
    auto height = [&](uint32_t x, uint32_t y) {
      return int32_t(static_cast<const uint8_t*>(hr.bits)[size_t(y) * hr.pitch + size_t(x) * 4]);
    };
    for (uint32_t y = 0; y < h; ++y) {
      uint8_t* row = static_cast<uint8_t*>(br.bits) + size_t(y) * br.pitch;
      // Neighbours wrap round the edges so a tiled map has no seam: with h 4, row 0 takes row 3 as
      // up and row 3 takes row 0 as down.
      const uint32_t up = y == 0 ? h - 1 : y - 1, down = y + 1 == h ? 0 : y + 1;
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t left = x == 0 ? w - 1 : x - 1, right = x + 1 == w ? 0 : x + 1;
        // V8U8 holds signed bytes: heights 90 on the left and 100 on the right give -10, stored as
        // 246.
        row[x * 2] = uint8_t(height(left, y) - height(right, y));
        row[x * 2 + 1] = uint8_t(height(x, up) - height(x, down));
      }
    }
    bump->unlock_rect(l);
    height_map->unlock_rect(l);
  }
  *out = bump;
}
