/*
 * Allocates picture blocks and checks blocks read from data before they serve as bitmap objects.
 * The two block functions do the work shared by the class template and the 1-bit class.
 * from_data() casts the memory it was given without copying it, so the data must stay in place as
 * long as the bitmap is used.
 */
#include "media/bitmap.h"

#include "foundation/error_reporter.h"
#include "foundation/mem.h"
#include "media/rle_sprite.h"

namespace {

// An int16_t cannot exceed 32767, so the lower bound is the only one to test.
bool size_ok(int16_t v) {
  return v >= 1;
}

}  // namespace

void* bitmap_block_get(uint32_t size, int16_t w, int16_t h, const char* source_name, int line) {
  if (!size_ok(w) || !size_ok(h)) error_reporter.fatal("Cannot create a bitmap of %d x %d pixels", w, h);
  return mem.get(size, source_name, line);
}

void bitmap_block_check(const void* data, size_t size, const char* name,
                        uint32_t (*size_for)(int16_t, int16_t)) {
  if (!data || size < BITMAP_HEADER_SIZE) {
    error_reporter.fatal("Error Loading %s: a bitmap needs its 4-byte header, the data holds %zu bytes", name,
                         data ? size : size_t(0));
    return;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const int16_t w = bytes::get_i16(p), h = bytes::get_i16(p + 2);
  if (!size_ok(w) || !size_ok(h)) {
    error_reporter.fatal("Error Loading %s: a bitmap of %d x %d pixels", name, w, h);
    return;
  }
  // The caller's class supplies the size rule: a 10 x 3 picture needs 34 bytes at 1 byte per
  // pixel, but (30 + 7) / 8 + 4 = 8 as a mask.
  const uint32_t need = size_for(w, h);
  if (need > size)
    error_reporter.fatal("Error Loading %s: a bitmap of %d x %d pixels needs %u bytes, the data holds %zu",
                         name, w, h, need, size);
}

int32_t Bitmap::pixel_code(int16_t x, int16_t y) const {
  return sprite_code_at(block(), x, y);
}

BitmapM* BitmapM::create(int16_t w, int16_t h) {
  BitmapM* bitmap = static_cast<BitmapM*>(bitmap_block_get(size_for(w, h), w, h, SOURCE_NAME, __LINE__));
  bitmap->init(w, h);
  return bitmap;
}

const BitmapM* BitmapM::from_data(const void* data, size_t size, const char* name) {
  bitmap_block_check(data, size, name, &size_for);
  return static_cast<const BitmapM*>(data);
}
