// Buffers, surfaces and textures whose contents live in system memory; both backends use them
// (the OpenGL backend uploads what was written when a lock ends).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gpu/gpu.h"

// Lock bookkeeping shared by vertex and index buffers.
struct GpuBufferStore {
  GpuBufferDesc desc;
  std::vector<uint8_t> data;
  bool locked = false;
  uint32_t lock_offset = 0;
  uint32_t lock_size = 0;
  uint32_t lock_flags = 0;

  GpuResult lock(uint32_t offset, uint32_t size, uint8_t** out, uint32_t flags);
  GpuResult unlock();
};

// A vertex or index buffer (`Interface` GpuVertexBuffer or GpuIndexBuffer) kept in system memory.
template <class Interface>
class GpuMemBuffer : public Interface {
 public:
  // `format` is D3DFMT_VERTEXDATA for vertex buffers; `fvf` is 0 for index buffers.
  GpuMemBuffer(GpuDevice* device, uint32_t length, uint32_t usage, uint32_t format, uint32_t fvf,
               uint32_t pool);
  GpuResult lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) override;
  GpuResult unlock() override;
  GpuResult get_desc(GpuBufferDesc* desc) override;
  const uint8_t* contents() const { return store_.data.data(); }
  uint32_t length() const { return store_.desc.size; }
  const GpuBufferDesc& desc() const { return store_.desc; }

 protected:
  // Called after a lock ends with the range and flags of that lock.
  virtual void on_unlock(uint32_t, uint32_t, uint32_t) {}
  GpuBufferStore store_;
};

extern template class GpuMemBuffer<GpuVertexBuffer>;
extern template class GpuMemBuffer<GpuIndexBuffer>;
using GpuMemVertexBuffer = GpuMemBuffer<GpuVertexBuffer>;
using GpuMemIndexBuffer = GpuMemBuffer<GpuIndexBuffer>;

class GpuMemTexture;

class GpuMemSurface : public GpuSurface {
 public:
  GpuMemSurface(GpuDevice* device, const GpuSurfaceDesc& desc, bool implicit);
  uint32_t add_ref() override;
  uint32_t release() override;
  GpuResult get_desc(GpuSurfaceDesc* desc) override;
  GpuResult lock_rect(GpuLockedRect* locked, const GpuRect* rect, uint32_t flags) override;
  GpuResult unlock_rect() override;

  const GpuSurfaceDesc& desc() const { return desc_; }
  uint8_t* pixels() { return data_.data(); }
  uint32_t pitch() const { return pitch_; }
  bool is_locked() const { return locked_; }
  uint32_t lock_flags() const { return lock_flags_; }
  // The texture this surface is a level of, or null.
  GpuMemTexture* container() const { return container_; }
  uint32_t level() const { return level_; }
  void set_container(GpuMemTexture* texture, uint32_t level) {
    container_ = texture;
    level_ = level;
  }

 protected:
  // Before a lock hands out the pixels (a backend fetches drawn pixels here) and after it ends.
  virtual void on_lock(uint32_t) {}
  virtual void on_unlock(uint32_t) {}

  GpuSurfaceDesc desc_;
  std::vector<uint8_t> data_;
  uint32_t pitch_ = 0;
  bool locked_ = false;
  uint32_t lock_flags_ = 0;
  GpuMemTexture* container_ = nullptr;
  uint32_t level_ = 0;
};

class GpuMemTexture : public GpuTexture {
 public:
  // `levels` 0 makes the whole mip chain.
  GpuMemTexture(GpuDevice* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                uint32_t format, uint32_t pool);
  ~GpuMemTexture() override;
  uint32_t get_level_count() override { return static_cast<uint32_t>(levels_.size()); }
  GpuResult get_level_desc(uint32_t level, GpuSurfaceDesc* desc) override;
  GpuResult get_surface_level(uint32_t level, GpuSurface** surface) override;
  GpuResult lock_rect(uint32_t level, GpuLockedRect* locked, const GpuRect* rect, uint32_t flags) override;
  GpuResult unlock_rect(uint32_t level) override;

  GpuMemSurface* level_surface(uint32_t level) { return levels_[level]; }
  // A level's lock ended: its pixels changed.
  virtual void level_unlocked(uint32_t) {}

 protected:
  // Makes the surface object of one level; backends make their own kind.
  virtual GpuMemSurface* make_level(const GpuSurfaceDesc& desc);
  // Builds the levels; a backend's constructor calls it once its own members exist.
  void build_levels();

  uint32_t width_, height_, requested_levels_, usage_, format_;
  std::vector<GpuMemSurface*> levels_;
};

// A cube map whose faces' levels live in system memory.
class GpuMemCubeTexture : public GpuCubeTexture {
 public:
  // `levels` 0 makes the whole mip chain.
  GpuMemCubeTexture(GpuDevice* device, uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                    uint32_t pool);
  ~GpuMemCubeTexture() override;
  uint32_t get_level_count() override { return level_count_; }
  GpuResult get_level_desc(uint32_t level, GpuSurfaceDesc* desc) override;
  GpuResult lock_rect(uint32_t face, uint32_t level, GpuLockedRect* locked, const GpuRect* rect,
                      uint32_t flags) override;
  GpuResult unlock_rect(uint32_t face, uint32_t level) override;

  GpuMemSurface* face_surface(uint32_t face, uint32_t level) { return faces_[face * level_count_ + level]; }
  uint32_t format() const { return format_; }

 protected:
  // A face level's lock ended with these flags: its pixels changed unless it was read-only.
  virtual void face_unlocked(uint32_t, uint32_t) {}

  uint32_t format_ = 0;
  uint32_t level_count_ = 0;
  std::vector<GpuMemSurface*> faces_;  // face-major
};
