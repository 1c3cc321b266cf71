// The sample animation groups (the humanoid's with its figure model, the horse's and the ram's)
// loaded stepwise, one round of steps a frame through the background reader, against the blocking
// load of the same groups and model. Reports the largest round of steps and the ratio of the totals;
// the goals are no round over 6 ms and a total within 1.5 times the blocking load's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/ratio_reporter.h"
#include "flow/wiring.h"
#include "foundation/async_reader.h"
#include "foundation/game_set.h"
#include "foundation/v3d_lib.h"
#include "models/actor_def.h"
#include "models/bone_name_table.h"
#include "platform/os/os_completion.h"
#include "units/anim_res.h"

namespace {

namespace fs = std::filesystem;

fs::path exe_dir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// The work runs once, in the initializer of a static local, and both benchmarks share its result.
// A failure is remembered too, so each later call returns false without trying again.
bool setup() {
  static bool ready = [] {
    const char* data = std::getenv("TESS_DATA_DIR");
    // Changes the working directory for the whole process. `exe_dir` reads the /proc link rather
    // than a relative path, so the library folder below still resolves after the change.
    fs::current_path(data ? fs::path(data) : exe_dir().parent_path() / "data");
    const char* bin = std::getenv("TESS_BIN_DIR");
    if (!v3d_lib.open((bin ? fs::path(bin) : exe_dir().parent_path()).string() + "/")) return false;
    wire_services();
    bone_name_res.load_built_in();
    game_set.init();
    game_set.select(game_set.find("STD"));
    animation_res.init();
    return animation_res.group_count() == 3;
  }();
  return ready;
}

// Kept outside the benchmark because `main` prints it after the runs. The library may call the
// benchmark function several times, and this holds the maximum over all those calls.
double largest_round_ms = 0;

void BM_BlockingLoad(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no data, math library or animation groups");
  for (auto _ : state) {
    ActorDef figure;
    figure.load_group("MODEL\\UNIT\\", "FIGURE", int16_t(animation_res.find_pack_entry("HUMANOID")), 0);
    for (const char* g : {"HORSE", "RAM"}) animation_res.group(animation_res.find_pack_entry(g))->acquire();
    benchmark::DoNotOptimize(figure.model);
    figure.free();
    // Pairs with the `acquire` calls above, so no iteration leaves a reference behind for the
    // next.
    for (const char* g : {"HORSE", "RAM"}) animation_res.group(animation_res.find_pack_entry(g))->release();
  }
}

void BM_StepwiseLoad(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no data, math library or animation groups");
  async_reader.init();
  int64_t rounds = 0;
  double largest = 0;
  for (auto _ : state) {
    ActorDef figure;
    // The requests only start the loads; the loop below carries them to the end with `load_step`.
    figure.request_load_group("MODEL\\UNIT\\", "FIGURE", int16_t(animation_res.find_pack_entry("HUMANOID")),
                              0);
    for (const char* g : {"HORSE", "RAM"}) animation_res.group(animation_res.find_pack_entry(g))->request();
    for (bool pending = true; pending;) {
      // The frame's wait, where finished reads are handed over.
      os::sleep_alertable(0);
      // The clock starts after the wait, so handing over finished reads counts in the benchmark's
      // total but not in the round.
      const auto start = std::chrono::steady_clock::now();
      figure.load_step();
      pending = !figure.is_idle();
      for (const char* g : {"HORSE", "RAM"}) {
        AnimGroup& group = *animation_res.group(animation_res.find_pack_entry(g));
        if (!group.is_ready()) group.load_step();
        // Tested again after the step, so a group that becomes ready in this round does not cost
        // another one.
        pending |= !group.is_ready();
      }
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      largest = std::max(largest, took.count());
      ++rounds;
    }
    benchmark::DoNotOptimize(figure.model);
    figure.free();
    for (const char* g : {"HORSE", "RAM"}) animation_res.group(animation_res.find_pack_entry(g))->release();
  }
  async_reader.shutdown();
  largest_round_ms = std::max(largest_round_ms, largest);
  // Divided by the iterations: 120 rounds over 4 iterations are reported as 30.
  state.counters["rounds"] = benchmark::Counter(double(rounds), benchmark::Counter::kAvgIterations);
  state.counters["largest_round_ms"] = largest;
}

// Wall time, because the main thread's processor time would leave out waiting for the background
// reader.
BENCHMARK(BM_BlockingLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepwiseLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Stepwise time over blocking time: 30 ms against 20 ms gives 1.5, the limit of the goal.
  reporter.print_ratio("stepwise load", "BM_StepwiseLoad", "BM_BlockingLoad");
  std::printf("largest round of steps %.3f ms (goal: at most 6 ms)\n", largest_round_ms);
  // Torn down in the reverse order of `setup`.
  animation_res.deinit();
  game_set.free();
  bone_name_res.free();
  benchmark::Shutdown();
  return 0;
}
