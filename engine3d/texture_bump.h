// A V8U8 bump map computed from a height map (the lowest byte of each 4-byte texel is its height).
#pragma once

#include "engine3d/texture.h"

class TextureBump : public Texture {
 public:
  using Texture::Texture;
  ~TextureBump() override;

  int32_t memory_size() override;
  int32_t alpha_kind() override;
  int32_t alpha_bits() override;

  void attach_loaded(GpuTexture* loaded, int32_t texture_kind);
  // Builds *out (one reference) from a height map of 4 bytes per texel; leaves it null when the
  // height map is null, of another texel size, or the bump texture cannot be created.
  static void make_bump_map(GpuTexture* height_map, GpuTexture** out);

  GpuTexture* texture = nullptr;
};
