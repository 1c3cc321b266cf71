// The start of the sample scenario as New Game runs it: `Battle::start` (scenario file, world
// arrays, the part's scripts) and `Battle::enter_part` (the valley's area, its scenes around the
// start point loaded with their textures on the device), then `Battle::end` outside the timing.
// Run it from anywhere: it reads the sample data folder (TESS_DATA_DIR, else "data" beside it) and
// the vector-math library (TESS_BIN_DIR, else beside it). A brief run (a minimum time under a tenth
// of a second, as the test run gives) starts and enters once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "bench/bench_arguments.h"
#include "engine3d/render_device.h"
#include "engine3d/texture_array.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/async_reader.h"
#include "foundation/v3d_lib.h"
#include "game/config.h"
#include "game/profile_array.h"
#include "platform/gpu/gpu.h"

namespace fs = std::filesystem;

namespace {

fs::path exe_dir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

bool setup() {
  static int ready = -1;
  if (ready >= 0) return ready == 1;
  ready = 0;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const char* data = std::getenv("TESS_DATA_DIR");
  fs::current_path(data ? fs::path(data) : exe_dir().parent_path() / "data");
  const char* bin = std::getenv("TESS_BIN_DIR");
  if (!v3d_lib.open((bin ? fs::path(bin) : exe_dir().parent_path()).string() + "/")) return false;
  wire_services();
  gpu_select_backend(GpuBackend::opengl);
  config.set_defaults();
  if (!render_device.create(sys.video_options())) return false;
  texture_array.init(config.texture_detail);
  async_reader.init();
  profile_array.init(0);
  ready = 1;
  return true;
}

void BM_BattleStartAndEnter(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no sample data, vector-math library or device");
    return;
  }
  for (auto _ : state) {
    battle.start(1, 1, 0);
    if (!battle.enter_part()) {
      state.SkipWithError(battle.error.c_str());
      return;
    }
    state.PauseTiming();
    battle.end(0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BattleStartAndEnter)->Unit(benchmark::kMillisecond)->MinTime(brief_run() ? 0.01 : 3.0);

}  // namespace

BENCHMARK_MAIN();
