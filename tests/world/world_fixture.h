// Map areas for the world tests: an active world without map files (its scenes, sectors and grids
// made in the test) and a data folder holding map files written by the sample-data writers.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/file_txt.h"
#include "platform/os/os_path.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"
#include "tools/build_data/map_writer.h"
#include "tools/build_data/resx_writer.h"
#include "world/world.h"
#include "world/world_scene.h"

inline BBox make_box(float x0, float y0, float z0, float x1, float y1, float z1) {
  BBox b;
  b.min = D3DVECTOR{x0, y0, z0};
  b.max = D3DVECTOR{x1, y1, z1};
  return b;
}

// An active world whose nodes count as read: scenes are added by the test.
class ActiveWorld {
 public:
  explicit ActiveWorld(const char* name = "AREA\\AREA") {
    const BBox b = make_box(0, 0, -5000, 65536, 65536, 5000);
    world.init(1, name, nullptr, &b);
    world.nodes_read = 1;
    world.activate();
  }
  ~ActiveWorld() { world.deinit(); }
  ActiveWorld(const ActiveWorld&) = delete;
  ActiveWorld& operator=(const ActiveWorld&) = delete;

  WorldScene* add_scene(const char* name, const BBox& box) {
    WorldScene* s = world.scene(world.add_scenes(1));
    std::snprintf(s->name, sizeof(s->name), "%s", name);
    s->box = box;
    s->origin_x = static_cast<int32_t>(box.min.x);
    s->origin_y = static_cast<int32_t>(box.min.y);
    return s;
  }

  // Sectors from a "_STG" text made by the writer.
  static void read_sectors(WorldScene& scene, int columns, int rows,
                           const std::vector<build_data::MapSector>& sectors) {
    const std::string stg = build_data::write_stg(columns, rows, sectors, {});
    FileTxt text(stg.data(), static_cast<uint32_t>(stg.size()));
    scene.read_sectors(text);
  }

  World world;
};

inline void write_data_file(const std::filesystem::path& root, const std::string& data_path,
                            const std::string& bytes) {
  std::string rel = data_path;
  for (char& c : rel)
    if (c == '\\') c = '/';
  std::filesystem::create_directories((root / rel).parent_path());
  write_file(root / rel, bytes);
  os::Path::forget_listings();
}

inline std::string as_text(const build_data::Bytes& b) {
  return std::string(b.begin(), b.end());
}
