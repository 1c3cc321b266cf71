// One idle frame of the main loop in the main-menu state, without a window or a world:
// polling, the state check, the display, input and logic passes, the clocks and the profiler.
#include <benchmark/benchmark.h>

#include "flow/sys.h"
#include "foundation/frame_clock.h"
#include "foundation/frame_timer.h"
#include "game/profiler.h"

namespace {

void BM_IdleMainMenuFrame(benchmark::State& state) {
  sys.active = 1;
  sys.inactive = 0;
  sys.game_speed = 1.0f;
  sys.change_state(AppState::main_menu);
  cpu_usage.init(Sys::PROFILED_SECTIONS, 0);
  frame_timer.init(500, 500, 0, 0);
  uint32_t now = 0;
  for (auto _ : state) {
    sys.run_frame(now + 2, now);
    now += 2;
  }
  benchmark::DoNotOptimize(frame_clock.real_ms);
  cpu_usage.deinit();
  sys.change_state(AppState::none);
}
BENCHMARK(BM_IdleMainMenuFrame);

}  // namespace

BENCHMARK_MAIN();
