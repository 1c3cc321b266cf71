/*
 * Implements the ordinary 2D texture and the helpers that other kinds holding a GpuTexture call as
 * well. A texture gets its device object from a loaded one or from create, and both end in attach,
 * which resets the alpha caches and the content version. The object is referenced twice, once by
 * the typed pointer here and once by base, and each is released by its own destructor.
 */
#include "engine3d/texture_2d.h"

#include "engine3d/render_device.h"
#include "foundation/error_reporter.h"
#include "platform/d3dx/d3dx_texture.h"

int32_t texture_memory_size(GpuTexture* texture) {
  if (!texture) return 0;
  int32_t total = 0;
  for (uint32_t l = 0; l < texture->get_level_count(); ++l) {
    GpuSurfaceDesc d;
    if (!gpu_failed(texture->get_level_desc(l, &d))) total += int32_t(d.size);
  }
  return total;
}

int32_t texture_alpha_kind(Texture& t, GpuTexture* texture) {
  // During a load the cache is handed back unchanged, so -2 is stored only once no read is
  // outstanding and the texture is still not loaded.
  if (t.alpha_kind_cache != -1 || t.is_loading()) return t.alpha_kind_cache;
  if (!t.is_loaded()) return t.alpha_kind_cache = -2;
  return t.alpha_kind_cache = texture_scan_alpha(texture);
}

int32_t texture_alpha_bits(Texture& t, GpuTexture* texture) {
  if (t.alpha_bits_cache != -1 || t.is_loading()) return t.alpha_bits_cache;
  if (!t.is_loaded()) return t.alpha_bits_cache = -2;
  GpuSurfaceDesc d;
  if (!texture || gpu_failed(texture->get_level_desc(0, &d))) return -1;
  return t.alpha_bits_of(d.format);
}

void texture_attach_loaded(Texture& t, GpuTexture*& slot, GpuTexture* loaded, int32_t texture_kind) {
  // Adds the reference for slot; the caller keeps its own and has to release it.
  loaded->add_ref();
  if (slot) slot->release();
  slot = loaded;
  GpuSurfaceDesc d;
  if (gpu_failed(loaded->get_level_desc(0, &d))) error_reporter.fatal("Cannot read texture surface desc");
  t.attach(loaded, int32_t(d.width), int32_t(d.height), int32_t(loaded->get_level_count()), texture_kind);
}

Texture2D::~Texture2D() {
  if (texture) texture->release();
  texture = nullptr;
}

int32_t Texture2D::memory_size() {
  return texture_memory_size(texture);
}
int32_t Texture2D::alpha_kind() {
  return texture_alpha_kind(*this, texture);
}
int32_t Texture2D::alpha_bits() {
  return texture_alpha_bits(*this, texture);
}

void Texture2D::attach_loaded(GpuTexture* loaded, int32_t texture_kind) {
  texture_attach_loaded(*this, texture, loaded, texture_kind);
}

int Texture2D::create(int32_t w, int32_t h, int32_t level_count, int32_t format_code) {
  GpuTexture* created = nullptr;
  if (gpu_failed(d3dx_create_texture(render_device.device, uint32_t(w), uint32_t(h), uint32_t(level_count), 0,
                                     format_from_code(format_code), D3DPOOL_MANAGED, &created)))
    error_reporter.fatal("Cannot create texture");
  if (texture) texture->release();
  // The reference from creation passes to the typed pointer, so no add_ref is needed; attach takes
  // the second one for base.
  texture = created;
  attach(created, w, h, level_count, TWO_D);
  return 1;
}

uint8_t* Texture2D::lock_level(int32_t level, const GpuRect* rect, int32_t* pitch) {
  if (!texture || level < 0) return nullptr;
  GpuLockedRect locked;
  if (gpu_failed(texture->lock_rect(uint32_t(level), &locked, rect, D3DLOCK_NOSYSLOCK))) return nullptr;
  if (pitch) *pitch = locked.pitch;
  return static_cast<uint8_t*>(locked.bits);
}

void Texture2D::unlock_level(int32_t level) {
  if (!texture || level < 0) return;
  texture->unlock_rect(uint32_t(level));
  // The new version is what marks results built for the old contents as stale.
  contents_changed();
}
