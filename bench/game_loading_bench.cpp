// The game object's whole ordered loading on the sample data: the interface tables, every resource
// table and screen, the world arrays, and their freeing. The baseline reads the same two files the
// loading reads (the settings pack and the standard game set) whole, without parsing them.
// Run it from anywhere: it changes into the sample data folder (TESS_DATA_DIR, else "data" beside it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "flow/game.h"
#include "flow/wiring.h"
#include "foundation/game_set.h"
#include "game/display_mode.h"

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

}  // namespace

BENCHMARK_MAIN();
