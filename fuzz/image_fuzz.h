// Shared check of the texture-file fuzz targets: a decoder either refuses with a reason or
// answers an image that holds exactly its faces' level chains. The limit is a device's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3dx/d3dx_image.h"

template <class Decode>
void fuzz_image_decoder(Decode decode, const uint8_t* data, size_t size) {
  D3dxImage image;
  std::string error;
  if (decode(data, size, &image, &error, D3dxSizeLimit{4096, 4096})) {
    size_t total = 0;
    for (uint32_t f = 0; f < image.faces; ++f)
      for (uint32_t l = 0; l < image.levels; ++l)
        total += size_t(d3dx_level_bytes(image.format, image.level_width(l), image.level_height(l)));
    if (total != image.data.size()) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
}
