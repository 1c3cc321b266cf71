/*
 * Turns raw image bytes into numbers and strings: each getter adds the field's offset to the image
 * pointer, and an index steps four bytes per array element.
 */
#include "game/unit_image.h"

#include "foundation/byte_io.h"

namespace unit_image {

int16_t View::i16(Field f) const {
  return bytes::get_i16(p_ + f.at);
}

int32_t View::i32(Field f, uint32_t index) const {
  return bytes::get_i32(p_ + f.at + 4 * index);
}

float View::f32(Field f, uint32_t index) const {
  return bytes::get_f32(p_ + f.at + 4 * index);
}

std::string View::text(Field f) const {
  const char* s = reinterpret_cast<const char*>(p_ + f.at);
  size_t n = 0;
  while (n + 1 < f.size && s[n]) ++n;
  return std::string(s, n);
}

}  // namespace unit_image
