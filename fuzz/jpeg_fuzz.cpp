// Fuzz target: the JPEG texture reader (libjpeg from memory) on arbitrary bytes.
#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_image_decoder(d3dx_decode_jpeg, data, size);
  return 0;
}
