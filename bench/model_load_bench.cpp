// Loading the sample models (box, barrel, tree, wall piece and the skinned figure, with their
// companions) at once and in steps through the background reader, against the plain baseline of
// reading the same files' bytes. No device: meshes are parsed and built, textures not loaded.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/async_reader.h"
#include "foundation/v3d_lib.h"
#include "models/model.h"
#include "platform/os/os_completion.h"

namespace {

namespace fs = std::filesystem;

// Times three ways of getting sample models off disk: reading the raw bytes of everything under
// MODEL, loading the five samples with blocking calls, and requesting all five and then polling
// them until they are ready. All three go through setup() first, because the paths are relative
// and the working directory has to be the data folder. Within each timed iteration the models are
// constructed, loaded and destroyed, so their teardown counts too.
struct Sample {
  const char* path;
  int skinned;
};
const Sample samples[] = {{"MODEL\\PROP\\BOX.SMO", 0},
                          {"MODEL\\PROP\\BARREL.SMO", 0},
                          {"MODEL\\PROP\\TREE.SMO", 0},
                          {"MODEL\\PROP\\WALL.SMO", 0},
                          {"MODEL\\UNIT\\FIGURE.AM1", 1}};

fs::path exe_dir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

bool setup() {
  // The static initializer runs once per process, so the directory change and library loading are
  // not repeated, and a failure is remembered for every later benchmark. Without the variables, a
  // program in /x/bench uses /x/data and looks for the library in /x/.
  static bool ready = [] {
    const char* data = std::getenv("TESS_DATA_DIR");
    fs::current_path(data ? fs::path(data) : exe_dir().parent_path() / "data");
    const char* bin = std::getenv("TESS_BIN_DIR");
    return v3d_lib.open((bin ? fs::path(bin) : exe_dir().parent_path()).string() + "/");
  }();
  return ready;
}

void BM_ReadModelFilesBaseline(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no data or math library");
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator("MODEL"))
    if (e.is_regular_file()) files.push_back(e.path().string());
  // Never reset between iterations, since SetBytesProcessed expects the total for the whole run.
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      bytes += data.size();
      benchmark::DoNotOptimize(data.data());
    }
  }
  state.counters["files"] = double(files.size());
  state.SetBytesProcessed(int64_t(bytes));
}

void BM_LoadSampleModelsAtOnce(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no data or math library");
  for (auto _ : state) {
    Model models[std::size(samples)];
    for (size_t i = 0; i < std::size(samples); ++i) models[i].load(samples[i].path, samples[i].skinned, 0);
    benchmark::DoNotOptimize(models[0].plane);
  }
}

void BM_LoadSampleModelsInSteps(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no data or math library");
  // The reader must be running before the first request_load. It is shut down only after the loop,
  // when each iteration's models are already destroyed.
  async_reader.init();
  int64_t steps = 0;
  for (auto _ : state) {
    Model models[std::size(samples)];
    for (size_t i = 0; i < std::size(samples); ++i)
      models[i].request_load(samples[i].path, samples[i].skinned, 0);
    bool pending = true;
    while (pending) {
      os::sleep_alertable(0);
      pending = false;
      // Every pass steps all five models, finished ones included, and ends the wait only if all
      // report loaded; three passes therefore count 15 steps.
      for (Model& m : models) {
        m.load_step();
        ++steps;
        pending |= !m.is_loaded();
      }
    }
    benchmark::DoNotOptimize(models[0].plane);
  }
  async_reader.shutdown();
  state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_ReadModelFilesBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadSampleModelsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadSampleModelsInSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
