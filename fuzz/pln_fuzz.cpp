// The terrain cache (.PLN) over arbitrary bytes: its header and sector table, every record's mesh,
// and the whole read into a scene of two sectors, with and without lightmaps.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine3d/render_device.h"
#include "fuzz/fuzz_support.h"
#include "models/plane.h"
#include "tests/support/test_imports.h"
#include "tests/world/world_fixture.h"
#include "world/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    for (int lightmaps = 0; lightmaps < 2; ++lightmaps) {
      terrain::PlnFile pln;
      std::string fault;
      if (terrain::parse_pln(data, size, lightmaps, pln, fault) != terrain::PlnStatus::ok) continue;
      for (size_t i = 0; i < pln.used; ++i)
        std::unique_ptr<Plane>(terrain::read_pln_record(data, size, pln, i, "fuzz.PLN"));
    }
    static ActiveWorld* area = nullptr;
    if (!area) {
      use_test_imports();
      area = new ActiveWorld("FUZZ\\FUZZ");
    }
    WorldScene* s = area->add_scene("fuzz", make_box(0, 0, -5000, 256, 256, 5000));
    ActiveWorld::read_sectors(*s, 4, 4, {{"east", 0, 128, 0, 256}, {"west", 128, 256, 0, 256}});
    s->read_terrain_cache(data, size, "fuzz.PLN");
    area->world.delete_scene(area->world.scene_count());
  });
  return 0;
}
