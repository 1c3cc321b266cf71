/*
 * Binds a decoder animation to a frame buffer and palette that this object owns. Both open methods
 * drop the previous animation first, then take() sizes the frame buffer from the animation's info
 * and hands both buffers to the decoder, after which decode_frame() can be called.
 */
#include "media/flc.h"

#include <algorithm>
#include <cstring>

#include "foundation/mem.h"

Flc::Flc() = default;

Flc::~Flc() {
  destroy();
}

int Flc::open_file(const char* path) {
  destroy();
  return take(TFAnimation_NewFile(path));
}

int Flc::open_memory(const void* image, size_t size, const char* name) {
  destroy();
  return take(TFAnimation_NewMem(image, size, name));
}

int Flc::take(TFAnimation* anim) {
  if (!anim) return 0;
  TFAnimation::info(anim, &info);
  frame_buffer = static_cast<uint8_t*>(mem_get_zero(size_t(info.width) * info.height));
  palette = static_cast<uint8_t*>(mem_get_zero(TFAnimation::PALETTE_SIZE));
  TFAnimation::set_user_buffers(anim, frame_buffer, palette);
  // The decoder gets the address of the member, so that it can clear it if it frees the animation
  // itself.
  anim->holder = &animation;
  animation = anim;
  open = 1;
  return 1;
}

void Flc::destroy() {
  if (!open) return;
  // The animation may already be gone while the buffers remain, so they are freed in either case,
  // and after the animation that was told to use them.
  if (animation) {
    animation->holder = nullptr;
    TFAnimation::free(animation);
    animation = nullptr;
  }
  mem_del(frame_buffer);
  mem_del(palette);
  frame_buffer = nullptr;
  palette = nullptr;
  info = FlcInfo{};
  open = 0;
}

int Flc::decode_frame() {
  return animation && TFFrame_Decode(animation) ? 1 : 0;
}

int Flc::rewind() {
  if (!animation) return 0;
  TFAnimation::rewind(animation);
  return 1;
}

int Flc::copy_rect(uint8_t* dst, int x1, int y1, int x2, int y2) const {
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (!open || !frame_buffer || left < 0 || top < 0 || right >= info.width || bottom >= info.height) return 0;
  // Both edges count: columns 3 to 5 make a row of 3 bytes.
  const size_t row = size_t(right - left + 1);
  for (int y = top; y <= bottom; ++y, dst += row)
    std::memcpy(dst, frame_buffer + size_t(y) * info.width + size_t(left), row);
  return 1;
}

void Flc::set_error_callback(TFAnimation::ErrorCallback fn) {
  TFAnimation::set_error_callback(fn);
}
