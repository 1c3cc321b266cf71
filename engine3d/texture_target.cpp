/*
 * Makes a render-target texture and carries it across a device reset. create() builds the texture
 * and registers the restore record; restore() then drops the texture in phase 0 and remakes it in
 * any other phase from the stored width, height and level count.
 */
#include "engine3d/texture_target.h"

#include "engine3d/render_device.h"
#include "engine3d/texture_2d.h"
#include "foundation/error_reporter.h"
#include "platform/d3dx/d3dx_texture.h"

namespace {

GpuTexture* make_target(int32_t w, int32_t h, int32_t level_count) {
  GpuTexture* t = nullptr;
  // The back buffer format is read at each call, so a remade target follows a changed display
  // format.
  if (gpu_failed(d3dx_create_texture(render_device.device, uint32_t(w), uint32_t(h), uint32_t(level_count),
                                     D3DUSAGE_RENDERTARGET, render_device.present_params.back_buffer_format,
                                     D3DPOOL_DEFAULT, &t)))
    error_reporter.fatal("Cannot create texture");
  return t;
}

}  // namespace

TextureTarget::TextureTarget(TextureArray* owner_array) : Texture(owner_array) {}

TextureTarget::~TextureTarget() {
  if (texture) texture->release();
  texture = nullptr;
  // The record holds a pointer to this object, so the device must forget it before the object is
  // gone.
  if (record.device) record.device->remove_restore_callback(&record);
}

int32_t TextureTarget::memory_size() {
  return texture_memory_size(texture);
}
int32_t TextureTarget::alpha_kind() {
  return texture_alpha_kind(*this, texture);
}
int32_t TextureTarget::alpha_bits() {
  return texture_alpha_bits(*this, texture);
}

int TextureTarget::create(int32_t w, int32_t h, int32_t level_count) {
  GpuTexture* t = make_target(w, h, level_count);
  if (texture) texture->release();
  texture = t;
  attach(t, w, h, level_count, TARGET);
  // A record that already has a device is left alone, so calling create() again does not register
  // it twice.
  if (!record.device) {
    record.init(&TextureTarget::restore, this, 0);
    render_device.add_restore_callback(&record);
  }
  return 1;
}

void TextureTarget::restore(void* owner, int32_t phase, int32_t) {
  auto* self = static_cast<TextureTarget*>(owner);
  // Direct3D 9 cannot reset a device while default-pool resources exist, so both references must
  // go here.
  if (phase == 0) {
    if (self->texture) self->texture->release();
    self->texture = nullptr;
    if (self->base) self->base->release();
    self->base = nullptr;
    return;
  }
  GpuTexture* t = make_target(self->width, self->height, self->levels);
  self->texture = t;
  self->attach(t, self->width, self->height, self->levels, TARGET);
}
