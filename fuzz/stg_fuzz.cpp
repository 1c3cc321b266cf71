// The "_STG" entry of a scene over arbitrary text: its header and CreateSceneSector entries make
// sectors in an active world, and the object passes read it to its end. A grid sector draws 128
// units beyond its own box on each side; a water sector, added by the object pass, draws its box.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/file_txt.h"
#include "fuzz/fuzz_support.h"
#include "world/world.h"
#include "world/world_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    static World* world = [] {
      auto* w = new World();
      BBox box;
      box.min = D3DVECTOR{0, 0, -5000};
      box.max = D3DVECTOR{65536, 65536, 5000};
      w->init(1, "FUZZ\\FUZZ", nullptr, &box);
      w->nodes_read = 1;
      w->activate();
      w->add_scenes(1);
      w->scene(1)->origin_x = 4096;
      w->scene(1)->origin_y = 8192;
      return w;
    }();
    WorldScene* scene = world->scene(1);
    FileTxt text(data, static_cast<uint32_t>(size));
    try {
      scene->read_sectors(text);
    } catch (const FatalError&) {
    }
    const int grid_sectors = scene->sector_count();
    text.rewind();
    scene->read_objects(text, 0);
    text.rewind();
    scene->read_objects(text, 1);
    for (int i = 1; i <= scene->sector_count(); ++i) {
      const BBox* exact = scene->sector_exact_box(i);
      const BBox& drawing = scene->sector(i)->box;
      const float margin = i <= grid_sectors ? 128.0f : 0.0f;
      if (drawing.min.x != exact->min.x - margin || drawing.max.y != exact->max.y + margin) std::abort();
    }
    scene->free_files();
    if (world->engine_scene()->sector_count() != 0) std::abort();
  });
  return 0;
}
