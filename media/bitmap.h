// In-memory pictures of 1, 2, 3 or 4 bytes per pixel (Bitmap, BitmapW, BitmapT, BitmapD) or 1 bit
// per pixel (BitmapM), laid out as the images the blitters draw. Each is one block from `mem`:
//   i16 width, i16 height, then the pixels row by row from the top, no row padding; BitmapM's
//   pixels are one bit stream in row order, lowest bit first.
// The block is the object: no constructor, destructor or virtual function; its owner frees it
// with mem.del. Width and height lie in 1..32767. `pixel` does not check its coordinates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_io.h"

inline constexpr uint32_t BITMAP_HEADER_SIZE = 4;

// What every bitmap class shares; `Derived` names the class, `PIXEL_BYTES` its pixel size.
template <class Derived, int PIXEL_BYTES>
class BitmapBlock {
 public:
  static constexpr int pixel_bytes = PIXEL_BYTES;

  // The block size for a width and height (sizes below 1 count as no pixels).
  static uint32_t size_for(int16_t w, int16_t h) {
    const uint32_t pixels = (w > 0 ? uint32_t(w) : 0) * (h > 0 ? uint32_t(h) : 0);
    return pixels * PIXEL_BYTES + BITMAP_HEADER_SIZE;
  }
  // A new block from `mem` with its size stored and its pixels as the allocator left them.
  static Derived* create(int16_t w, int16_t h);
  // A block read from the data file `name`: fatal "Error Loading <name>: ..." when the data is
  // shorter than its header's width and height need, or the sizes lie outside 1..32767.
  static const Derived* from_data(const void* data, size_t size, const char* name);

  void init(int16_t w, int16_t h) {
    bytes::put_u16(block(), uint16_t(w));
    bytes::put_u16(block() + 2, uint16_t(h));
  }
  uint32_t size() const { return size_for(width(), height()); }
  int16_t width() const { return bytes::get_i16(block()); }
  int16_t height() const { return bytes::get_i16(block() + 2); }
  int32_t row_bytes() const { return int32_t(width()) * PIXEL_BYTES; }
  uint8_t* pixel(int16_t x, int16_t y) {
    return block() + BITMAP_HEADER_SIZE + (intptr_t(y) * width() + x) * PIXEL_BYTES;
  }
  const uint8_t* pixel(int16_t x, int16_t y) const {
    return block() + BITMAP_HEADER_SIZE + (intptr_t(y) * width() + x) * PIXEL_BYTES;
  }
  uint8_t* data() { return block() + BITMAP_HEADER_SIZE; }
  const uint8_t* data() const { return block() + BITMAP_HEADER_SIZE; }

 protected:
  uint8_t* block() { return reinterpret_cast<uint8_t*>(this); }
  const uint8_t* block() const { return reinterpret_cast<const uint8_t*>(this); }
};

// 1 byte per pixel: a palette image, or the codes of a run-length sprite.
class Bitmap : public BitmapBlock<Bitmap, 1> {
 public:
  static constexpr const char* SOURCE_NAME = "bitmap";
  // The code of pixel (x, y) with the bitmap read as a run-length sprite (the bitmap itself is
  // the sprite, header included): 0..247, or 255 inside a transparent run.
  int32_t pixel_code(int16_t x, int16_t y) const;
};

// 2 bytes per pixel: a native 2-byte image.
class BitmapW : public BitmapBlock<BitmapW, 2> {
 public:
  static constexpr const char* SOURCE_NAME = "bitmapw";
};

// 3 bytes per pixel: a native 3-byte image.
class BitmapT : public BitmapBlock<BitmapT, 3> {
 public:
  static constexpr const char* SOURCE_NAME = "bitmapt";
};

// 4 bytes per pixel: a native 4-byte image.
class BitmapD : public BitmapBlock<BitmapD, 4> {
 public:
  static constexpr const char* SOURCE_NAME = "bitmapd";
};

// 1 bit per pixel: a mask image.
class BitmapM {
 public:
  static constexpr const char* SOURCE_NAME = "bitmapm";

  static uint32_t size_for(int16_t w, int16_t h) {
    const uint32_t pixels = (w > 0 ? uint32_t(w) : 0) * (h > 0 ? uint32_t(h) : 0);
    return (pixels + 7) / 8 + BITMAP_HEADER_SIZE;
  }
  static BitmapM* create(int16_t w, int16_t h);
  static const BitmapM* from_data(const void* data, size_t size, const char* name);

  void init(int16_t w, int16_t h) {
    bytes::put_u16(block(), uint16_t(w));
    bytes::put_u16(block() + 2, uint16_t(h));
  }
  uint32_t size() const { return size_for(bytes::get_i16(block()), bytes::get_i16(block() + 2)); }
  uint8_t* data() { return block() + BITMAP_HEADER_SIZE; }
  const uint8_t* data() const { return block() + BITMAP_HEADER_SIZE; }

 private:
  uint8_t* block() { return reinterpret_cast<uint8_t*>(this); }
  const uint8_t* block() const { return reinterpret_cast<const uint8_t*>(this); }
};

// Shared by the classes: a block of `size` bytes from `mem`, fatal for sizes outside 1..32767
// ("Cannot create a bitmap of W x H pixels").
void* bitmap_block_get(uint32_t size, int16_t w, int16_t h, const char* source_name, int line);
// Shared by the classes: checks a block read from data against its header.
void bitmap_block_check(const void* data, size_t size, const char* name,
                        uint32_t (*size_for)(int16_t, int16_t));

template <class Derived, int PIXEL_BYTES>
Derived* BitmapBlock<Derived, PIXEL_BYTES>::create(int16_t w, int16_t h) {
  Derived* bitmap =
      static_cast<Derived*>(bitmap_block_get(size_for(w, h), w, h, Derived::SOURCE_NAME, __LINE__));
  bitmap->init(w, h);
  return bitmap;
}

template <class Derived, int PIXEL_BYTES>
const Derived* BitmapBlock<Derived, PIXEL_BYTES>::from_data(const void* data, size_t size, const char* name) {
  bitmap_block_check(data, size, name, &size_for);
  return static_cast<const Derived*>(data);
}
