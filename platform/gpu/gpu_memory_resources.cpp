/*
 * Keeps the contents of buffers, surfaces and textures in byte vectors and hands out raw pointers
 * into them between a lock and its unlock. The lock records its flags, and for buffers its range,
 * and a successful unlock passes them to a virtual hook, so a derived class hears of a write once
 * the caller has finished it. Textures forward a level's lock to the surface that holds it, and
 * learn of writes through level_unlocked or face_unlocked, which read-only locks skip. A plain
 * texture has no levels until build_levels runs, while a cube texture makes its levels in the
 * constructor.
 */
#include "platform/gpu/gpu_memory_resources.h"

#include <cstring>

#include "platform/gpu/gpu_formats.h"
#include "platform/gpu/gpu_options.h"

GpuResult GpuBufferStore::lock(uint32_t offset, uint32_t size, uint8_t** out, uint32_t flags) {
  if (!out || locked) return D3DERR_INVALIDCALL;
  // Size 0 asks for everything from the offset on: with a 100-byte buffer, offset 40 locks 60
  // bytes and offset 100 locks an empty range. The offset is checked first because the unsigned
  // subtraction would wrap.
  if (size == 0) {
    if (offset > desc.size) return D3DERR_INVALIDCALL;
    size = desc.size - offset;
  }
  // Compares against the remaining space instead of adding, since the sum can wrap: offset 16 plus
  // size 0xFFFFFFF8 would come out as 8 and pass.
  if (offset > desc.size || size > desc.size - offset) return D3DERR_INVALIDCALL;
  locked = true;
  lock_offset = offset;
  lock_size = size;
  lock_flags = flags;
  *out = data.data() + offset;
  return D3D_OK;
}

GpuResult GpuBufferStore::unlock() {
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  return D3D_OK;
}

template <class Interface>
GpuMemBuffer<Interface>::GpuMemBuffer(GpuDevice* device, uint32_t length, uint32_t usage, uint32_t format,
                                      uint32_t fvf, uint32_t pool)
    : Interface(device, pool) {
  // The base class depends on the template parameter, so get_type is only found through this->.
  store_.desc = {format, this->get_type(), usage, pool, length, fvf};
  store_.data.assign(length, 0);
}

template <class Interface>
GpuResult GpuMemBuffer<Interface>::lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) {
  return store_.lock(offset, size, data, flags);
}

template <class Interface>
GpuResult GpuMemBuffer<Interface>::unlock() {
  GpuResult r = store_.unlock();
  // The store clears only its locked flag on unlock, so the range and flags of the finished lock
  // are still there to pass on.
  if (r == D3D_OK) on_unlock(store_.lock_offset, store_.lock_size, store_.lock_flags);
  return r;
}

template <class Interface>
GpuResult GpuMemBuffer<Interface>::get_desc(GpuBufferDesc* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = store_.desc;
  return D3D_OK;
}

// The member bodies exist only here and the header declares these two instantiations extern, so a
// buffer over another interface needs its own line in both places.
template class GpuMemBuffer<GpuVertexBuffer>;
template class GpuMemBuffer<GpuIndexBuffer>;

GpuMemSurface::GpuMemSurface(GpuDevice* device, const GpuSurfaceDesc& desc, bool implicit)
    : GpuSurface(device, desc.pool, implicit), desc_(desc) {
  pitch_ = gpu_format_pitch(desc.format, desc.width);
  // Replaces any size the caller put in the description, so the reported size always equals the
  // bytes allocated below.
  desc_.size = pitch_ * gpu_format_rows(desc.format, desc.height);
  data_.assign(desc_.size, 0);
}

// A level shares its texture's reference count, so holding a level keeps the whole texture alive.
uint32_t GpuMemSurface::add_ref() {
  if (container_) return container_->add_ref();
  return GpuSurface::add_ref();
}

uint32_t GpuMemSurface::release() {
  // If this drops the last reference, the texture's destructor deletes this surface too, so
  // members must not be touched after the call.
  if (container_) return container_->release();
  return GpuSurface::release();
}

GpuResult GpuMemSurface::get_desc(GpuSurfaceDesc* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = desc_;
  return D3D_OK;
}

GpuResult GpuMemSurface::lock_rect(GpuLockedRect* locked, const GpuRect* rect, uint32_t flags) {
  if (!locked || locked_ || data_.empty()) return D3DERR_INVALIDCALL;
  uint32_t x = 0, y = 0;
  if (rect) {
    // Right and bottom are exclusive, so a 64-wide surface accepts right = 64, and an empty
    // rectangle is refused. The sign tests come first to keep the casts to unsigned meaningful.
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
        static_cast<uint32_t>(rect->right) > desc_.width ||
        static_cast<uint32_t>(rect->bottom) > desc_.height)
      return D3DERR_INVALIDCALL;
    x = static_cast<uint32_t>(rect->left);
    y = static_cast<uint32_t>(rect->top);
  }
  // Runs before the address is taken, so an override can bring data_ up to date first.
  on_lock(flags);
  uint32_t bytes = gpu_format_bytes(desc_.format);
  locked->pitch = static_cast<int32_t>(pitch_);
  // With a pitch of 256 and 4 bytes per pixel, a rectangle starting at x 3, y 2 begins at byte 2 *
  // 256 + 3 * 4 = 524.
  locked->bits = data_.data() + y * pitch_ + x * bytes;
  locked_ = true;
  lock_flags_ = flags;
  return D3D_OK;
}

GpuResult GpuMemSurface::unlock_rect() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  on_unlock(lock_flags_);
  // The surface's own hook hears of every lock, the container only of those that may have written.
  // Cube faces have no container set, so their texture does its own notifying.
  if (container_ && !(lock_flags_ & D3DLOCK_READONLY)) container_->level_unlocked(level_);
  return D3D_OK;
}

GpuMemTexture::GpuMemTexture(GpuDevice* device, uint32_t width, uint32_t height, uint32_t levels,
                             uint32_t usage, uint32_t format, uint32_t pool)
    : GpuTexture(device, pool),
      width_(width),
      height_(height),
      requested_levels_(levels),
      usage_(usage),
      format_(format) {}

GpuMemTexture::~GpuMemTexture() {
  // Deleted directly, because release on a level would forward to this texture's own count.
  for (GpuMemSurface* s : levels_) delete s;
}

GpuMemSurface* GpuMemTexture::make_level(const GpuSurfaceDesc& desc) {
  return new GpuMemSurface(get_device(), desc, true);
}

// Halves each side down to 1x1 or until the requested count is reached: 8x2 gives 8x2, 4x1, 2x1
// and 1x1, and asking for more than four still yields four. It can't run in the GpuMemTexture
// constructor, where the virtual make_level would not yet reach a derived class's override.
void GpuMemTexture::build_levels() {
  uint32_t w = width_ ? width_ : 1, h = height_ ? height_ : 1;
  for (uint32_t i = 0;; ++i) {
    GpuSurfaceDesc d;
    d.format = format_;
    d.type = D3DRTYPE_SURFACE;
    d.usage = usage_;
    d.pool = get_pool();
    d.width = w;
    d.height = h;
    GpuMemSurface* s = make_level(d);
    s->set_container(this, i);
    levels_.push_back(s);
    if (requested_levels_ != 0 && levels_.size() >= requested_levels_) break;
    if (w == 1 && h == 1) break;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
}

GpuResult GpuMemTexture::get_level_desc(uint32_t level, GpuSurfaceDesc* desc) {
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  return levels_[level]->get_desc(desc);
}

GpuResult GpuMemTexture::get_surface_level(uint32_t level, GpuSurface** surface) {
  if (level >= levels_.size() || !surface) return D3DERR_INVALIDCALL;
  *surface = levels_[level];
  // Counts on the texture, which is where the level's own release will take the reference back.
  add_ref();
  return D3D_OK;
}

GpuResult GpuMemTexture::lock_rect(uint32_t level, GpuLockedRect* locked, const GpuRect* rect,
                                   uint32_t flags) {
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  return levels_[level]->lock_rect(locked, rect, flags);
}

GpuResult GpuMemTexture::unlock_rect(uint32_t level) {
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  return levels_[level]->unlock_rect();
}

GpuMemCubeTexture::GpuMemCubeTexture(GpuDevice* device, uint32_t edge, uint32_t levels, uint32_t usage,
                                     uint32_t format, uint32_t pool)
    : GpuCubeTexture(device, pool), format_(format) {
  edge = edge ? edge : 1;
  uint32_t full = 1;
  // Counts the halvings down to 1: an edge of 8 passes through 8, 4 and 2, giving a full chain of
  // 4 levels.
  for (uint32_t e = edge; e > 1; e /= 2) ++full;
  level_count_ = levels == 0 || levels > full ? full : levels;
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t level = 0; level < level_count_; ++level) {
      GpuSurfaceDesc d;
      d.format = format;
      d.type = D3DRTYPE_SURFACE;
      d.usage = usage;
      d.pool = pool;
      d.width = d.height = edge >> level ? edge >> level : 1;
      // The push order must match the indexing in face_surface: with 4 levels, face 2 level 1 is
      // entry 9.
      faces_.push_back(new GpuMemSurface(device, d, true));
    }
  }
}

GpuMemCubeTexture::~GpuMemCubeTexture() {
  for (GpuMemSurface* s : faces_) delete s;
}

GpuResult GpuMemCubeTexture::get_level_desc(uint32_t level, GpuSurfaceDesc* desc) {
  if (level >= level_count_) return D3DERR_INVALIDCALL;
  // The first entries belong to face 0, and all faces share the same sizes, so the level alone is
  // a valid index.
  return faces_[level]->get_desc(desc);
}

GpuResult GpuMemCubeTexture::lock_rect(uint32_t face, uint32_t level, GpuLockedRect* locked,
                                       const GpuRect* rect, uint32_t flags) {
  if (face >= 6 || level >= level_count_) return D3DERR_INVALIDCALL;
  return face_surface(face, level)->lock_rect(locked, rect, flags);
}

GpuResult GpuMemCubeTexture::unlock_rect(uint32_t face, uint32_t level) {
  if (face >= 6 || level >= level_count_) return D3DERR_INVALIDCALL;
  GpuMemSurface* s = face_surface(face, level);
  const bool read_only = s->lock_flags() & D3DLOCK_READONLY;
  GpuResult r = s->unlock_rect();
  // The flags outlive their lock, so the success check keeps a failed unlock from reporting a
  // write on the strength of an earlier one.
  if (r == D3D_OK && !read_only) face_unlocked(face, level);
  return r;
}
