/*
 * Builds the preview bitmap in memory and supplies the frame for it. preview_frame prefers the
 * copy set aside by keep_frame and otherwise reads the back buffer through grab_frame; bitmap
 * scales such a frame into the picture area. The kept frame is one shared static, and an empty rgb
 * in it means that none is kept.
 */
#include "game/save_preview.h"

#include <algorithm>
#include <iterator>

#include "engine3d/surface.h"
#include "foundation/byte_io.h"

namespace save_preview {

namespace {

struct KeptFrame {
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
};

KeptFrame& kept() {
  static KeptFrame k;
  return k;
}

}  // namespace

std::vector<uint8_t> bitmap(const uint8_t* rgb, int w, int h) {
  constexpr uint32_t ROW = WIDTH * 3;  // already a multiple of 4
  constexpr uint32_t IMAGE = ROW * HEIGHT;
  // The file and picture headers, then the picture.
  uint8_t header[54] = {'B', 'M'};
  bytes::put_u32(header + 2, 54 + IMAGE);
  bytes::put_u32(header + 10, 54);
  bytes::put_u32(header + 14, 40);
  bytes::put_u32(header + 18, uint32_t(WIDTH));
  bytes::put_u32(header + 22, uint32_t(HEIGHT));
  bytes::put_u16(header + 26, 1);
  bytes::put_u16(header + 28, 24);
  bytes::put_u32(header + 34, IMAGE);
  std::vector<uint8_t> out(54 + IMAGE, 0);
  std::copy(std::begin(header), std::end(header), out.begin());
  // Without a frame the result is still a complete bitmap, all black.
  if (!rgb || w <= 0 || h <= 0) return out;
  // Rows run bottom-up: picture row y is bitmap row HEIGHT - 1 - y.
  for (int y = 0; y < PICTURE_HEIGHT; ++y) {
    // Each picture pixel takes the frame pixel under its centre.
    const int sy = static_cast<int>((2 * static_cast<int64_t>(y) + 1) * h / (2 * PICTURE_HEIGHT));
    uint8_t* row = out.data() + 54 + static_cast<size_t>(HEIGHT - 1 - y) * ROW;
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      // For w = 640, x = 0 takes column 1 and x = 319 takes column 639, so sx stays below w.
      const int sx = static_cast<int>((2 * static_cast<int64_t>(x) + 1) * w / (2 * PICTURE_WIDTH));
      const uint8_t* p = rgb + (static_cast<size_t>(sy) * w + sx) * 3;
      // The frame is red first, the bitmap blue first.
      row[x * 3] = p[2];
      row[x * 3 + 1] = p[1];
      row[x * 3 + 2] = p[0];
    }
  }
  return out;
}

bool grab_frame(std::vector<uint8_t>* rgb, int* w, int* h) {
  Surface& s = back_buffer;
  if (!s.surface) return false;
  // Size, bits and pixels are read under the lock, and each way out below releases it once.
  s.push_lock();
  *w = s.width();
  *h = s.height();
  if (!s.bits || *w <= 0 || *h <= 0) {
    s.pop_lock();
    return false;
  }
  rgb->assign(static_cast<size_t>(*w) * *h * 3, 0);
  for (int y = 0; y < *h; ++y)
    for (int x = 0; x < *w; ++x)
      s.pixel_rgb(s.pixel_value(s.pixel_address(x, y)), rgb->data() + (static_cast<size_t>(y) * *w + x) * 3);
  s.pop_lock();
  return true;
}

void keep_frame() {
  KeptFrame& k = kept();
  // A failed grab drops the older frame, so a preview cannot show a stale one.
  if (!grab_frame(&k.rgb, &k.width, &k.height)) drop_kept_frame();
}

void drop_kept_frame() {
  kept() = KeptFrame();
}

bool preview_frame(std::vector<uint8_t>* rgb, int* w, int* h) {
  const KeptFrame& k = kept();
  if (k.rgb.empty()) return grab_frame(rgb, w, h);
  *rgb = k.rgb;
  *w = k.width;
  *h = k.height;
  return true;
}

}  // namespace save_preview
