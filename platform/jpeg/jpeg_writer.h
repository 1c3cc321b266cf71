// Baseline JPEG files through libjpeg-turbo, compression side only. The picture comes row by row
// from the caller as red, green, blue bytes, top row first.
#pragma once

#include <cstdint>

namespace jpeg {

enum class WriteResult {
  written,
  cannot_create,  // the file could not be created; nothing was written
  write_failed,   // the disk refused the data; the partial file was removed
  library_error,  // the library stopped with an error (last_error()); the partial file was removed
};

// Fills `rgb` with the row `y` of the picture: width x 3 bytes.
using RowSource = void (*)(void* context, uint32_t y, uint8_t* rgb);

class Compressor {
 public:
  Compressor();
  ~Compressor();
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // Writes a width x height picture to `native_path` at `quality` (1..100, baseline tables).
  WriteResult write(const char* native_path, uint32_t width, uint32_t height, int quality, RowSource rows,
                    void* context);
  // The library's text of the last library error (platform/platform_errors.h).
  const char* last_error() const;

 private:
  struct State;
  State* state_;
};

}  // namespace jpeg
