// A scene of the sample valley loaded and released in small steps: the ground built in pieces is
// the ground a whole load builds, the terrain cache arrives through the file reader's worker, and
// a release takes the scene out of the world at once and frees its memory over later steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/async_reader.h"
#include "foundation/byte_io.h"
#include "foundation/file_mem.h"
#include "physics/path_space.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_file.h"
#include "tests/support/test_support.h"
#include "tests/world/world_fixture.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

// Every sector's ground mesh as its cache record, and how many sectors have one.
struct Ground {
  std::vector<uint8_t> records;
  int meshed = 0;
  bool operator==(const Ground&) const = default;
};

Ground ground_of(const WorldScene& s) {
  Ground g;
  bytes::Writer out(g.records);
  for (int i = 1; i <= s.sector_count(); ++i) {
    s.write_terrain_sector(out, i);
    g.meshed += s.sector(i)->mesh != nullptr;
  }
  return g;
}

// The one terrain cache below `dir`.
std::vector<uint8_t> cache_file_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.path().extension() == ".PLN") found.push_back(e.path());
  EXPECT_EQ(found.size(), 1u);
  if (found.empty()) return {};
  std::ifstream in(found[0], std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Loads with a budget of nothing, so that each call runs one step, waiting as the main loop does
// between calls; answers the calls.
int load_in_steps(WorldScene& s) {
  const BBox none = make_box(0, 0, 0, 0, 0, 0);
  s.begin_load(&none, 1);
  int calls = 1;
  while (!s.continue_load(0)) {
    os::sleep_alertable(1);
    ++calls;
  }
  return calls;
}

class SceneStepsTest : public ::testing::Test {
 protected:
  SceneStepsTest() {
    const char* old = std::getenv("XDG_CACHE_HOME");
    had_ = old != nullptr;
    saved_ = old ? old : "";
    world.init(1, "VALLEY\\VALLEY", nullptr, nullptr);
    world.activate();
    scene = world.find_scene("S11", 0);
  }
  ~SceneStepsTest() override {
    world.deinit();
    if (had_)
      setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
  }
  // The terrain cache kept in a folder of the test's, empty at first.
  std::filesystem::path fresh_cache(const char* name) {
    const std::filesystem::path dir = caches_.path() / name;
    setenv("XDG_CACHE_HOME", dir.c_str(), 1);
    return dir;
  }

  ScopedCwd cwd_{sample_data_dir()};
  TempDir caches_;
  bool had_ = false;
  std::string saved_;
  World world;
  WorldScene* scene = nullptr;
};

// Without the file reader's worker every read happens when it is queued, so the calls count the
// load's steps alone: the build of a cold cache's ground takes several steps a sector.
TEST_F(SceneStepsTest, AGroundBuiltInStepsIsTheGroundOfAWholeLoad) {
  ASSERT_NE(scene, nullptr);
  const BBox none = make_box(0, 0, 0, 0, 0, 0);
  const std::filesystem::path whole_cache = fresh_cache("whole");
  scene->load(&none, 1);
  const Ground whole = ground_of(*scene);
  ASSERT_EQ(scene->sector_count(), 16);
  EXPECT_EQ(whole.meshed, 16);
  scene->release();

  const std::filesystem::path stepped_cache = fresh_cache("stepped");
  const int cold_calls = load_in_steps(*scene);
  EXPECT_EQ(ground_of(*scene), whole);
  EXPECT_EQ(cache_file_in(stepped_cache), cache_file_in(whole_cache));
  scene->release();

  // From the cache: one step a sector's mesh.
  const int warm_calls = load_in_steps(*scene);
  EXPECT_EQ(ground_of(*scene), whole);
  EXPECT_GT(cold_calls, warm_calls + 2 * 16) << "the ground build is not split";
}

// With the worker running, the cache is one more file the worker opens, and the ground it gives
// is the built one.
TEST_F(SceneStepsTest, TheTerrainCacheIsReadOnTheFileReadersWorker) {
  ASSERT_NE(scene, nullptr);
  async_reader.init();
  fresh_cache("cache");
  const auto worker_opens = [&] {
    const uint64_t all = os::files_opened(), here = os::files_opened_here();
    load_in_steps(*scene);
    return (os::files_opened() - all) - (os::files_opened_here() - here);
  };
  const uint64_t cold = worker_opens();
  const Ground built = ground_of(*scene);
  scene->release();
  const uint64_t warm = worker_opens();
  EXPECT_EQ(ground_of(*scene), built);
  EXPECT_EQ(warm, cold + 1);
  scene->release();
  async_reader.shutdown();
}

// With the worker running, the grid is decoded off the main thread and the build starts a step
// after the grid is taken: the ground and the cache's bytes are those of a whole load.
TEST_F(SceneStepsTest, AGroundBuiltFromTheWorkersGridIsTheGroundOfAWholeLoad) {
  ASSERT_NE(scene, nullptr);
  const BBox none = make_box(0, 0, 0, 0, 0, 0);
  const std::filesystem::path whole_cache = fresh_cache("whole");
  scene->load(&none, 1);
  const Ground whole = ground_of(*scene);
  scene->release();

  async_reader.init();
  const std::filesystem::path stepped_cache = fresh_cache("stepped");
  load_in_steps(*scene);
  EXPECT_EQ(ground_of(*scene), whole);
  EXPECT_EQ(cache_file_in(stepped_cache), cache_file_in(whole_cache));
  scene->release();
  async_reader.shutdown();
}

// A release takes the scene out of the world at once; its memory goes over later steps, and a
// load that comes before the last of them frees the rest first.
TEST_F(SceneStepsTest, AReleaseFreesTheSceneOverSteps) {
  ASSERT_NE(scene, nullptr);
  fresh_cache("cache");
  const BBox none = make_box(0, 0, 0, 0, 0, 0);
  Scene& engine = *world.engine_scene();
  const int engine_sectors = engine.sector_count();
  scene->load(&none, 1);
  const Ground loaded = ground_of(*scene);
  ASSERT_GT(engine.sector_count(), engine_sectors);
  ASSERT_NE(scene->path_space_1, nullptr);

  for (const bool reload_early : {false, true}) {
    SCOPED_TRACE(reload_early ? "loaded again before the release ends" : "released to the end");
    scene->begin_release();
    EXPECT_EQ(scene->state, WorldScene::UNLOADED);
    EXPECT_EQ(scene->sector_count(), 0);
    EXPECT_EQ(engine.sector_count(), engine_sectors);
    EXPECT_EQ(scene->path_space_1, nullptr);
    EXPECT_EQ(scene->track_res, nullptr);
    EXPECT_TRUE(scene->is_releasing());
    EXPECT_TRUE(world.releasing());
    if (reload_early) {
      EXPECT_EQ(scene->continue_release(0), 0);
    } else {
      int calls = 1;
      while (!scene->continue_release(0)) ++calls;
      EXPECT_GT(calls, 16) << "one step a sector at least";
    }
    scene->load(&none, 1);
    EXPECT_FALSE(scene->is_releasing());
    EXPECT_EQ(ground_of(*scene), loaded);
    EXPECT_EQ(engine.sector_count(), engine_sectors + 16);
  }
}

// With the worker running, the walk areas and a cached ground's materials are built off the main
// thread: the walk areas are those of the files read whole, and the materials those the grid gives
// when read on the main thread at once.
TEST_F(SceneStepsTest, WhatIsBuiltOffTheMainThreadIsWhatAWholeReadGives) {
  ASSERT_NE(scene, nullptr);
  async_reader.init();
  fresh_cache("cache");
  load_in_steps(*scene);  // builds the ground and writes its cache
  scene->release();
  load_in_steps(*scene);  // the ground from its cache
  PathSpace whole;
  ASSERT_EQ(whole.load(scene->file_name(".PFD").c_str()), 1);
  ASSERT_NE(scene->path_space_1, nullptr);
  ASSERT_EQ(scene->path_space_1->polygon_count(), whole.polygon_count());
  for (int n = 1; n <= whole.polygon_count(); ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(scene->path_space_1->polygon(n)->group, whole.polygon(n)->group);
    ASSERT_EQ(scene->path_space_1->polygon(n)->state, whole.polygon(n)->state);
  }
  std::vector<int16_t> stepped;
  for (int c = 0; c <= scene->columns; ++c)
    for (int r = 0; r <= scene->rows; ++r) stepped.push_back(scene->ground_material_number(c, r));
  const int repeat = scene->texture_repeat;
  ASSERT_GT(scene->material_count(), 0);
  FileMem grid;
  ASSERT_TRUE(grid.load(scene->file_name(".GRI").c_str()));
  WorldScene other;
  other.columns = scene->columns;
  other.rows = scene->rows;
  other.read_ground_materials(grid.data, grid.data_size, "S11.GRI");
  std::vector<int16_t> read;
  for (int c = 0; c <= scene->columns; ++c)
    for (int r = 0; r <= scene->rows; ++r) read.push_back(other.ground_material_number(c, r));
  EXPECT_EQ(stepped, read);
  EXPECT_EQ(repeat, other.texture_repeat);
  scene->release();
  async_reader.shutdown();
}

// A budgeted load reads each cached ground mesh in pieces of the scene's piece work, one a step:
// the small pieces of a load from the cache give the ground a whole load gives, over more steps.
TEST_F(SceneStepsTest, CachedGroundMeshesAreReadInPieces) {
  ASSERT_NE(scene, nullptr);
  const BBox none = make_box(0, 0, 0, 0, 0, 0);
  fresh_cache("cache");
  scene->load(&none, 1);  // builds the ground and writes its cache
  scene->release();
  scene->load(&none, 1);  // the ground from its cache, each mesh at once
  const Ground whole = ground_of(*scene);
  ASSERT_EQ(whole.meshed, 16);
  scene->release();

  const int one_piece_calls = load_in_steps(*scene);
  EXPECT_EQ(ground_of(*scene), whole);
  scene->release();
  // A mesh of the valley holds over a thousand vertices and three thousand triangles.
  scene->ground_piece_work = 500;
  const int pieces_calls = load_in_steps(*scene);
  EXPECT_EQ(ground_of(*scene), whole);
  EXPECT_GT(pieces_calls, one_piece_calls + 16 * 10) << "the meshes are not read in pieces";
}

}  // namespace
