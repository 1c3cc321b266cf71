// A render target texture; the device tells it about loss and reset through its restore record.
#pragma once

#include "engine3d/restore_record.h"
#include "engine3d/texture.h"

class TextureTarget : public Texture {
 public:
  explicit TextureTarget(TextureArray* owner_array = nullptr);
  ~TextureTarget() override;

  int32_t memory_size() override;
  int32_t alpha_kind() override;
  int32_t alpha_bits() override;

  // A render target of the back buffer's format in the default pool; answers 1.
  int create(int32_t w, int32_t h, int32_t level_count);
  // Phase 0 releases the device texture, phase 1 makes it again (contents are not restored).
  static void restore(void* owner, int32_t phase, int32_t value);

  GpuTexture* texture = nullptr;
  RestoreRecord record{};
};
