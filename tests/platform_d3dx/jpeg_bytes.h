// JPEG files for the loader tests: encoded by libjpeg, and with their frame header changed.
#pragma once

#include <cstddef>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <cstdlib>
#include <vector>

#include "tests/platform_d3dx/texture_bytes.h"

namespace texture_bytes {

// A w x h picture of one colour (200, 100, 50), or grey 200 with one component.
inline Bytes encode_jpeg(int w, int h, int components) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  jpeg_mem_dest(&info, &out, &out_size);
  info.image_width = JDIMENSION(w);
  info.image_height = JDIMENSION(h);
  info.input_components = components;
  info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(w) * components);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c) row[size_t(x) * components + c] = c == 0 ? 200 : c == 1 ? 100 : 50;
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  Bytes bytes(out, out + out_size);
  jpeg_destroy_compress(&info);
  free(out);
  return bytes;
}

// The file with its frame header claiming w x h; the data stays what it was.
inline Bytes with_jpeg_size(Bytes file, uint16_t w, uint16_t h) {
  for (size_t i = 2; i + 8 < file.size(); ++i) {
    if (file[i] != 0xFF || (file[i + 1] != 0xC0 && file[i + 1] != 0xC2)) continue;
    file[i + 5] = uint8_t(h >> 8);
    file[i + 6] = uint8_t(h);
    file[i + 7] = uint8_t(w >> 8);
    file[i + 8] = uint8_t(w);
    break;
  }
  return file;
}

// The file cut `keep` bytes into its scan data, after the headers.
inline Bytes cut_in_scan(Bytes file, size_t keep) {
  for (size_t i = 2; i + 3 < file.size(); ++i) {
    if (file[i] != 0xFF || file[i + 1] != 0xDA) continue;
    const size_t data = i + 2 + (size_t(file[i + 2]) << 8 | file[i + 3]);
    if (data + keep < file.size()) file.resize(data + keep);
    break;
  }
  return file;
}

}  // namespace texture_bytes
