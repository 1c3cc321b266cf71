// Loading one scene of the sample valley (160 x 160 cells in 16 sectors, with its props) when its
// terrain is built from the sector grid, against the same load when the terrain comes from its
// cache (.PLN). No device: meshes are built, textures not loaded. Run it from anywhere: it reads the
// sample data folder (TESS_DATA_DIR, else "data" beside it) and keeps its caches in a folder of its
// own.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_arguments.h"
#include "bench/ratio_reporter.h"
#include "flow/wiring.h"
#include "foundation/v3d_lib.h"
#include "world/world.h"
#include "world/world_imports.h"
#include "world/world_scene.h"
#include "world/world_scene_objects.h"

namespace fs = std::filesystem;

namespace {

fs::path exe_dir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// The program's connections, with the map's places not made (no place array here).
void connect_imports() {
  wire_services();
  world_imports.create_map_place = [](const MapPlaceDesc&) { return 0; };
}

World* valley() {
  static World* world = [] {
    const char* data = std::getenv("TESS_DATA_DIR");
    fs::current_path(data ? fs::path(data) : exe_dir().parent_path() / "data");
    const char* bin = std::getenv("TESS_BIN_DIR");
    if (!v3d_lib.open((bin ? fs::path(bin) : exe_dir().parent_path()).string() + "/")) return (World*)nullptr;
    if (!fs::exists("MAP/VALLEY/VALLEY.WOR")) return (World*)nullptr;
    setenv("XDG_CACHE_HOME", (fs::temp_directory_path() / "tessarine_terrain_bench").c_str(), 1);
    connect_imports();
    auto* w = new World();
    w->init(1, "VALLEY\\VALLEY", "VALLEY\\VALLEY", nullptr);
    w->activate();
    return w;
  }();
  return world;
}

void load_once(World& world, bool cached) {
  WorldScene* s = world.find_scene("s11", 0);
  if (!cached) fs::remove_all(fs::temp_directory_path() / "tessarine_terrain_bench");
  s->load(nullptr, 0);
  benchmark::DoNotOptimize(s->sector(1));
  s->release();
}

void BM_SceneLoadBuildingTheTerrain(benchmark::State& state) {
  World* world = valley();
  if (!world) return state.SkipWithError("no data or math library");
  for (auto _ : state) load_once(*world, false);
}

void BM_SceneLoadFromTheTerrainCache(benchmark::State& state) {
  World* world = valley();
  if (!world) return state.SkipWithError("no data or math library");
  load_once(*world, false);
  for (auto _ : state) load_once(*world, true);
}

BENCHMARK(BM_SceneLoadBuildingTheTerrain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneLoadFromTheTerrainCache)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = bench_arguments(argc, argv, 5);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("scene load", "BM_SceneLoadBuildingTheTerrain", "BM_SceneLoadFromTheTerrainCache");
  benchmark::Shutdown();
  return 0;
}
