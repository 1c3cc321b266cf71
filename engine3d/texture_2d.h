// An ordinary texture: loaded from a file, or created empty and filled by the program.
#pragma once

#include "engine3d/texture.h"

class Texture2D : public Texture {
 public:
  using Texture::Texture;
  ~Texture2D() override;

  int32_t memory_size() override;
  int32_t alpha_kind() override;
  int32_t alpha_bits() override;

  // Takes a reference on a loaded texture and attaches it with its own size and level count.
  void attach_loaded(GpuTexture* loaded, int32_t texture_kind);
  // An empty managed texture; `format_code` as format_from_code takes it. Answers 1.
  int create(int32_t w, int32_t h, int32_t level_count, int32_t format_code);
  // Level `level` for writing (all of it, or `rect`): its bits and pitch, null when it cannot be
  // locked. Unlocking counts as new contents.
  uint8_t* lock_level(int32_t level, const GpuRect* rect, int32_t* pitch);
  void unlock_level(int32_t level);

  GpuTexture* texture = nullptr;
};

// Shared by the kinds that hold a GpuTexture.
int32_t texture_memory_size(GpuTexture* texture);
int32_t texture_alpha_kind(Texture& t, GpuTexture* texture);
int32_t texture_alpha_bits(Texture& t, GpuTexture* texture);
void texture_attach_loaded(Texture& t, GpuTexture*& slot, GpuTexture* loaded, int32_t texture_kind);
