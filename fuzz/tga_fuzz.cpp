// Fuzz target: the TGA texture reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3dx/d3dx_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  D3dxImage image;
  std::string error;
  if (d3dx_decode_tga(data, size, &image, &error)) {
    // A decoded image holds exactly its faces' level chains.
    size_t total = 0;
    for (uint32_t f = 0; f < image.faces; ++f)
      for (uint32_t l = 0; l < image.levels; ++l)
        total += size_t(d3dx_level_bytes(image.format, image.level_width(l), image.level_height(l)));
    if (total != image.data.size()) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
