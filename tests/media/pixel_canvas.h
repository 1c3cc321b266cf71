// A small pixel buffer for the software pixel library tests: rows padded past their width so that
// writes outside a rectangle show up.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "media/pixel_format.h"

struct Canvas {
  int32_t width, height, bpp, pitch;
  std::vector<uint8_t> bytes;
  Canvas(int32_t w, int32_t h, int32_t b, uint32_t fill = 0)
      : width(w), height(h), bpp(b), pitch(w * b + 5), bytes(size_t(pitch) * h, 0) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) set(x, y, fill);
  }
  uint8_t* base() { return bytes.data(); }
  uint8_t* at(int32_t x, int32_t y) { return bytes.data() + y * pitch + x * bpp; }
  uint32_t get(int32_t x, int32_t y) {
    uint8_t* p = at(x, y);
    return bpp == 1   ? *p
           : bpp == 2 ? pixel_io::load16(p)
           : bpp == 3 ? pixel_io::load24(p)
                      : pixel_io::load32(p);
  }
  void set(int32_t x, int32_t y, uint32_t v) {
    uint8_t* p = at(x, y);
    if (bpp == 1)
      *p = uint8_t(v);
    else if (bpp == 2)
      pixel_io::store16(p, v);
    else if (bpp == 3)
      pixel_io::store24(p, v);
    else
      pixel_io::store32(p, v);
  }
  // Row padding bytes are never written by the routines under test.
  bool padding_clean() const {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t i = width * bpp; i < pitch; ++i)
        if (bytes[size_t(y) * pitch + i] != 0) return false;
    return true;
  }
};

// An image {u16 width, u16 height, data}.
inline std::vector<uint8_t> make_image(uint16_t w, uint16_t h, const std::vector<uint8_t>& data) {
  // A resize and a copy: GCC's bounds check misreads an insert at the end of a vector of fixed size.
  std::vector<uint8_t> v(4 + data.size());
  v[0] = uint8_t(w), v[1] = uint8_t(w >> 8), v[2] = uint8_t(h), v[3] = uint8_t(h >> 8);
  if (!data.empty()) std::memcpy(v.data() + 4, data.data(), data.size());
  return v;
}
