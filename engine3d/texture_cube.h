// A cube map loaded from a file.
#pragma once

#include "engine3d/texture.h"

class TextureCube : public Texture {
 public:
  using Texture::Texture;
  ~TextureCube() override;

  int32_t memory_size() override;
  // The assignment also stores 0 in the cache, so field and answer agree; the cube's format is not
  // consulted.
  int32_t alpha_kind() override { return alpha_kind_cache = 0; }
  int32_t alpha_bits() override;

  void attach_loaded(GpuCubeTexture* loaded, int32_t texture_kind);

  GpuCubeTexture* cube = nullptr;
};
