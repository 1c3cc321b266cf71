// Speech scripts over arbitrary text: playing, finishing and freeing stay inside the text and the
// subtitle buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/file_txt.h"
#include "foundation/frame_clock.h"
#include "fuzz/fuzz_support.h"
#include "media/media_imports.h"
#include "media/speech_script.h"

namespace {
uint32_t& clock_ms = frame_clock.game_ms;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    // No actor: every morph column names a morph that does not exist.
    media_imports.find_morph = [](Actor*, const char*) -> Morph* { return nullptr; };
    clock_ms = 1;
    SpeechScript s;
    s.read_header(new FileTxt(data, static_cast<uint32_t>(size)));
    s.play();
    for (int i = 0; i < 200 && !s.is_done(); ++i) {
      clock_ms += 37;
      s.update();
      if (static_cast<int32_t>(std::strlen(s.text())) != s.length || s.length >= s.capacity) std::abort();
    }
    s.pause();
    s.update();
    if (!s.is_done()) std::abort();
    s.free();
  });
  return 0;
}
