// Fuzz target: the BMP texture reader on arbitrary bytes.
#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_image_decoder(d3dx_decode_bmp, data, size);
  return 0;
}
