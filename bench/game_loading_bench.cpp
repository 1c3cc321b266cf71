// The game object's whole ordered loading on the sample data: the interface tables, every resource
// table and screen, the world arrays, and their freeing. The baseline reads the same two files the
// loading reads (the settings pack and the standard game set) whole, without parsing them.
// The unit tables' steps (the tuning values, the upgrades, the animation groups and the unit types,
// with the tables they name loaded once before) against a plain read of the files they read: the
// unit-type pack and the standard game set. The ratios are printed after the runs.
// Run it from anywhere: it changes into the sample data folder (TESS_DATA_DIR, else "data" beside it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/ratio_reporter.h"
#include "control/char_move_settings.h"
#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "data/model_res.h"
#include "data/race_res.h"
#include "flow/game.h"
#include "flow/wiring.h"
#include "foundation/game_set.h"
#include "game/display_mode.h"
#include "game/game_play_res.h"
#include "units/anim_res.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/upgrade_res.h"

namespace {

bool enter_data_folder() {
  static int entered = -1;
  if (entered < 0) {
    const char* dir = std::getenv("TESS_DATA_DIR");
    entered = chdir(dir ? dir : "data") == 0 ? 1 : 0;
    if (entered) {
      // The layers' services are connected as the program connects them.
      wire_services();
      set_display_mode(0);
      game_set.init();
      game_set.select(game_set.find("STD"));
    }
  }
  return entered == 1;
}

void BM_OrderedLoading(benchmark::State& state) {
  if (!enter_data_folder()) {
    state.SkipWithError("no sample data folder (set TESS_DATA_DIR)");
    return;
  }
  for (auto _ : state) {
    game.init();
    game.load_resources();
    game.load_world_arrays();
    game.unload_world_arrays(0);
    game.free_resources();
    game.deinit();
  }
}
BENCHMARK(BM_OrderedLoading)->Unit(benchmark::kMillisecond);

long read_whole(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  char buffer[65536];
  long total = 0;
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) total += static_cast<long>(n);
  std::fclose(f);
  return total;
}

void BM_ReadTheFilesOnly(benchmark::State& state) {
  if (!enter_data_folder()) {
    state.SkipWithError("no sample data folder (set TESS_DATA_DIR)");
    return;
  }
  for (auto _ : state) {
    long n = read_whole("RESOURCE/GAMEPLAY.RES") + read_whole("RESOURCE/STD.SET") +
             read_whole("RESOURCE/INTERFAC.SET");
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ReadTheFilesOnly)->Unit(benchmark::kMillisecond);

void BM_UnitTables(benchmark::State& state) {
  if (!enter_data_folder()) {
    state.SkipWithError("no sample data folder (set TESS_DATA_DIR)");
    return;
  }
  // What the unit types name, loaded once as the game loads it before them.
  game_play_res.init("RESOURCE\\GAMEPLAY.RES", 0);
  race_res.init();
  item_res.init();
  ItemLookup items;
  items.find = [](const char* name) { return item_res.find(name); };
  drop_item_res.init(items);
  for (auto _ : state) {
    load_unit_constants();
    CharMoveSettings::load();
    model_res.init();
    animation_res.init();
    upgrade_res.init();
    unit_res.init();
    item_res.update([](const char* name) { return unit_res.find(name); });
    benchmark::DoNotOptimize(unit_res.count());
    unit_res.deinit();
    upgrade_res.deinit();
    animation_res.deinit();
    model_res.deinit();
  }
  drop_item_res.deinit();
  item_res.deinit();
  race_res.deinit();
  game_play_res.free();
}
BENCHMARK(BM_UnitTables)->Unit(benchmark::kMillisecond);

void BM_ReadUnitFilesOnly(benchmark::State& state) {
  if (!enter_data_folder()) {
    state.SkipWithError("no sample data folder (set TESS_DATA_DIR)");
    return;
  }
  for (auto _ : state) {
    long n = read_whole("UNIT/unit.res") + read_whole("RESOURCE/STD.SET");
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ReadUnitFilesOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("ordered loading", "BM_OrderedLoading", "BM_ReadTheFilesOnly");
  reporter.print_ratio("unit tables", "BM_UnitTables", "BM_ReadUnitFilesOnly");
  benchmark::Shutdown();
  return 0;
}
