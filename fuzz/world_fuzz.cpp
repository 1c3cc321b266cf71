// A map area's .WOR and .TER over arbitrary bytes (the same bytes as both): the header, territories,
// nodes and water read, or are refused with an error naming the file; the scene tree then answers
// box queries and locates points in every scene read.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "game/territory_array.h"
#include "tests/support/test_imports.h"
#include "tests/world/world_fixture.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

// The scenes the seeds name, each with an empty sector table and no units.
void write_scene_pack(const std::filesystem::path& root) {
  std::vector<build_data::PackEntry> entries;
  for (const char* scene : {"s00", "s01", "s02", "s10", "s11", "s12", "s20", "s21", "s22"}) {
    entries.push_back(
        {std::string(scene) + "_STG", build_data::to_bytes(build_data::write_stg(1, 1, {}, {}))});
    entries.push_back({std::string(scene) + "_UNI", build_data::to_bytes("")});
  }
  write_data_file(root, "MAP\\FUZZ\\FUZZ.res", as_text(build_data::write_reslx(entries)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder dir;
  static const bool ready = (use_test_imports(), write_scene_pack(dir.path()), true);
  (void)ready;
  const ScopedCwd cwd = dir.enter();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  write_data_file(dir.path(), "MAP\\FUZZ\\FUZZ.WOR", bytes);
  write_data_file(dir.path(), "MAP\\FUZZ\\FUZZ.TER", bytes);
  territory_array.init();
  fuzz_guard([&] {
    World world;
    world.init(1, "FUZZ\\FUZZ", nullptr, nullptr);
    world.activate();
    int count = 0;
    world.get_scenes_in_box(world.box, count);
    for (int i = 1; i <= world.scene_count() && i <= 64; ++i) {
      D3DVECTOR centre;
      world.scene(i)->box.centre(centre);
      WorldScene* scene = nullptr;
      SceneSector* sector = nullptr;
      world.locate(scene, sector, centre);
    }
    world.deinit();
  });
  territory_array.clear();
  return 0;
}
