// The JPEG screenshot writer (global `screenshot_jpeg`): a locked picture of the software pixel
// library written as a baseline JPEG at quality 80, each channel passed through the gamma ramp
// the screen is shown with, so the file looks as the player saw the screen.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu_types.h"
#include "platform/jpeg/jpeg_writer.h"

// A locked picture: pixel (x, y) lies at bits + y * pitch + x * the format's bytes per pixel;
// `format` is a pixel-format code of the software pixel library.
struct PixelPicture {
  const uint8_t* bits = nullptr;
  int32_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = 0;
};

class Jpeg {
 public:
  static constexpr int QUALITY = 80;

  Jpeg();
  ~Jpeg();
  Jpeg(const Jpeg&) = delete;
  Jpeg& operator=(const Jpeg&) = delete;

  // Writes `picture` to the data file `path`, top row first; `ramp` null leaves the bytes as
  // they are. Selects the picture's pixel format, which stays selected. Answers 1 when the
  // file was written, 0 when it could not be created or the disk refused it (no file is left);
  // a library error is fatal ("decompress image error").
  int save_screenshot_jpeg(const char* path, const PixelPicture& picture, const GpuGammaRamp* ramp);

 private:
  jpeg::Compressor compressor_;
};

extern Jpeg screenshot_jpeg;
