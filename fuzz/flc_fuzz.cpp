// Fuzz target: the FLIC decoder on arbitrary bytes, through the Flc object (frame buffer and
// palette from mem) and through the decoder's own buffers with looping. Every refusal must come
// with a text; whatever decodes stays inside the frame.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "media/flc.h"
#include "media/tf_animation.h"

namespace {

int errors = 0;

void on_error(const char* text) {
  if (!text || !*text) std::abort();
  ++errors;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    TFAnimation::set_error_callback(on_error);
    {
      Flc flc;
      errors = 0;
      if (!flc.open_memory(data, size, "fuzz.flc")) {
        if (errors == 0) std::abort();
        return;
      }
      for (int n = 0; n <= flc.info.frames; ++n) {
        errors = 0;
        if (!flc.decode_frame()) {
          if (errors == 0) std::abort();
          break;
        }
      }
      uint8_t corner[4];
      flc.copy_rect(corner, 0, 0, 1, 1);
    }
    TFAnimation* anim = TFAnimation_NewMem(data, size, "fuzz.flc");
    if (!anim) return;
    if (!TFBuffers_Alloc(anim)) std::abort();
    TFAnimation::set_loop(anim, 1);
    for (int n = 0; n < 2 * anim->frames + 2; ++n)
      if (!TFFrame_Decode(anim)) break;
    TFFrame_Seek(anim, anim->frames / 2);
    TFAnimation_DeleteAll();
  });
  return 0;
}
