/*
 * Gives movie playback its single-level textures from the texture array; a frame is written
 * between lock() and unlock(), and a null texture is ignored throughout.
 */
#include "engine3d/video_texture.h"

#include "engine3d/render_device.h"
#include "engine3d/texture_2d.h"
#include "engine3d/texture_array.h"

namespace video_texture {

namespace {

constexpr int32_t FORMAT_R5G6B5 = 3;

}  // namespace

uint32_t caps() {
  return render_device.device ? render_device.caps.texture_caps : 0;
}

Texture2D* create(int32_t width, int32_t height) {
  if (!render_device.device) return nullptr;
  // The cast relies on new_texture_2d() handing back a Texture2D.
  Texture2D* t = static_cast<Texture2D*>(texture_array.new_texture_2d());
  if (t) t->create(width, height, 1, FORMAT_R5G6B5);
  return t;
}

uint8_t* lock(Texture2D* t, int32_t width, int32_t height, int32_t* pitch) {
  if (!t) return nullptr;
  const GpuRect rect{0, 0, width, height};
  return t->lock_level(0, &rect, pitch);
}

void unlock(Texture2D* t) {
  if (t) t->unlock_level(0);
}

void release(Texture2D* t) {
  // Goes back through the array that made it instead of being deleted here.
  if (t) texture_array.release(t);
}

}  // namespace video_texture
