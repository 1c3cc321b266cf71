/*
 * Writes a locked picture as a JPEG without first converting it whole. save_screenshot_jpeg checks
 * its input, selects the picture's pixel format and passes the compressor a RowContext with
 * read_row as the callback. The callback then produces one row of RGB bytes per call, straight
 * from the locked memory. unpack_colour is given no format, so the selection has to come before
 * the write.
 */
#include "media/jpeg.h"

#include "foundation/error_reporter.h"
#include "media/pixel_format.h"
#include "platform/os/os_path.h"

Jpeg screenshot_jpeg;

namespace {

struct RowContext {
  const PixelPicture* picture;
  const GpuGammaRamp* ramp;
  int32_t bytes_per_pixel;
};

uint32_t load_pixel(const uint8_t* p, int32_t bytes_per_pixel) {
  switch (bytes_per_pixel) {
    case 2:
      return pixel_io::load16(p);
    case 3:
      return pixel_io::load24(p);
    default:
      return pixel_io::load32(p);
  }
}

void read_row(void* context, uint32_t y, uint8_t* rgb) {
  const RowContext& c = *static_cast<const RowContext*>(context);
  const PixelPicture& pic = *c.picture;
  // Widening y before the multiplication keeps large pictures from overflowing 32 bits and lets a
  // negative pitch step backwards.
  const uint8_t* p = pic.bits + intptr_t(y) * pic.pitch;
  for (int32_t x = 0; x < pic.width; ++x, p += c.bytes_per_pixel, rgb += 3) {
    const uint32_t colour = unpack_colour(load_pixel(p, c.bytes_per_pixel));
    // The unpacked colour has red in the low byte: 0x332211 gives r 0x11, g 0x22 and b 0x33.
    const uint8_t r = uint8_t(colour), g = uint8_t(colour >> 8), b = uint8_t(colour >> 16);
    if (c.ramp) {
      // Ramp entries are 16 bits wide and the file takes 8, so the high byte is kept: 0x80FF
      // becomes 0x80.
      rgb[0] = uint8_t(c.ramp->red[r] >> 8);
      rgb[1] = uint8_t(c.ramp->green[g] >> 8);
      rgb[2] = uint8_t(c.ramp->blue[b] >> 8);
    } else {
      rgb[0] = r;
      rgb[1] = g;
      rgb[2] = b;
    }
  }
}

}  // namespace

Jpeg::Jpeg() = default;
Jpeg::~Jpeg() = default;

int Jpeg::save_screenshot_jpeg(const char* path, const PixelPicture& picture, const GpuGammaRamp* ramp) {
  const os::Path file = os::Path::data(path ? path : "");
  if (!file.ok() || !picture.bits || picture.width <= 0 || picture.height <= 0) return 0;
  if (current_pixel_format() != picture.format) select_pixel_format(picture.format);
  RowContext context{&picture, ramp, pixel_bytes_for_format(picture.format)};
  const jpeg::WriteResult result = compressor_.write(file.c_str(), uint32_t(picture.width),
                                                     uint32_t(picture.height), QUALITY, read_row, &context);
  switch (result) {
    case jpeg::WriteResult::written:
      return 1;
    case jpeg::WriteResult::library_error:
      error_reporter.fatal("decompress image error");
      return 0;
    default:
      return 0;
  }
}
