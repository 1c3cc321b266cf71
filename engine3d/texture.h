// Textures as the engine shares them: one device texture with a reference count, a name, its
// owning manager, size and level count, an optional outstanding background read and cached
// answers about its alpha channel. Kinds: 1 Texture2D, 2 TextureCube, 3 TextureBump (V8U8 made
// from a height map), 4 TextureTarget (a render target that survives device loss). Only the
// texture manager (`TextureArray`) creates and deletes them.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gpu/gpu.h"

class AsyncReadRequest;
class TextureArray;
class TextureCoverage;

class Texture {
 public:
  enum Kind : int32_t { NONE = 0, TWO_D = 1, CUBE = 2, BUMP = 3, TARGET = 4 };
  static constexpr int NAME_SIZE = 32;

  explicit Texture(TextureArray* owner_array = nullptr);
  virtual ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Bytes of every level on the device.
  virtual int32_t memory_size() { return 0; }
  // 1 when some texel of level 0 is translucent, 0 when none is, -2 when it cannot tell.
  virtual int32_t alpha_kind() { return alpha_kind_cache; }
  // Bits of alpha of the format (0, 1, 4, 8), -2 when not loaded, -1 for other formats.
  virtual int32_t alpha_bits() { return 8; }

  // The owner re-files the texture under the new name first; at most 32 characters are kept.
  void set_name(const char* new_name);
  void attach(GpuBaseTexture* base_texture, int32_t w, int32_t h, int32_t level_count, int32_t texture_kind);
  int is_loaded() const;
  // The contents may have changed: content_version takes a number no texture had before.
  void contents_changed();
  int is_loading() const;

  GpuBaseTexture* base = nullptr;
  int32_t kind = NONE;
  int32_t ref_count = 1;
  int32_t stamp = 0;
  TextureArray* owner = nullptr;
  char name[NAME_SIZE + 1] = {};
  int32_t width = 0, height = 0;
  // Mip levels; while a background load is outstanding, the mip-level setting it must use.
  int32_t levels = 0;
  int32_t alpha_kind_cache = -1;
  int32_t alpha_bits_cache = 0;
  AsyncReadRequest* read_request = nullptr;  // owned
  // Changes whenever the contents may have changed: another device texture attached, a level written
  // through Texture2D::lock_level, a bump map built. Two textures never share a number.
  uint64_t content_version = 0;
  // What texture_coverage built for the contents of version coverage_version (null: none).
  std::unique_ptr<TextureCoverage> coverage;
  uint64_t coverage_version = 0;

  // Alpha bits of a format, cached where the answer is final (used by the derived kinds).
  int32_t alpha_bits_of(uint32_t format);
};

// Alpha kind of level 0 of a 2D texture by a scan of its texels (shared by the 2D kinds).
int32_t texture_scan_alpha(GpuTexture* texture);
