// A scene's units (_UNI) and places and facilities (_PLA) over arbitrary bytes: every entry reads,
// or the text is refused with an error naming the pack entry and the value.
#include <cstdint>

#include "foundation/file_txt.h"
#include "fuzz/fuzz_scene.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WorldScene* s = fuzz_scene();
  fuzz_guard([&] {
    FileTxt text(data, static_cast<uint32_t>(size));
    s->read_units(text, "MAP\\FUZZ\\FUZZ.res, entry fuzz_UNI");
  });
  fuzz_guard([&] {
    FileTxt text(data, static_cast<uint32_t>(size));
    s->read_places(text, "MAP\\FUZZ\\FUZZ.res, entry fuzz_PLA");
  });
  fuzz_scene_done();
  return 0;
}
