// A scene's units (_UNI) and places and facilities (_PLA) over arbitrary bytes: every entry reads,
// or the text is refused with an error naming the pack entry and the value.
#include <cstdint>

#include "foundation/file_txt.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/test_imports.h"
#include "tests/world/world_fixture.h"
#include "world/world_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ActiveWorld* area = nullptr;
  if (!area) {
    use_test_imports();
    area = new ActiveWorld("FUZZ\\FUZZ");
  }
  WorldScene* s = area->add_scene("fuzz", make_box(1024, 2048, -5000, 9216, 10240, 5000));
  fuzz_guard([&] {
    FileTxt text(data, static_cast<uint32_t>(size));
    s->read_units(text, "MAP\\FUZZ\\FUZZ.res, entry fuzz_UNI");
  });
  fuzz_guard([&] {
    FileTxt text(data, static_cast<uint32_t>(size));
    s->read_places(text, "MAP\\FUZZ\\FUZZ.res, entry fuzz_PLA");
  });
  area->world.delete_scene(area->world.scene_count());
  return 0;
}
