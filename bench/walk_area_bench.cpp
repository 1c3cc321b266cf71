// 100,000 floor-height and containment queries on the largest walk area of the sample data: the
// polygon under each point found through the walk area's box tree, then its floor height there;
// against the same queries answered by testing every polygon in turn (the plain scan the tree
// replaces). The points are the same pseudo-random ones in both, spread over the walk area's box.
// Run it from anywhere: it reads the sample data folder (TESS_DATA_DIR, else "data" beside it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "physics/path_space.h"

namespace {

constexpr int QUERIES = 100000;

struct Bench {
  std::unique_ptr<PathSpace> space;
  std::string file;
  std::vector<FloatPoint> points;
};

Bench* bench = nullptr;

bool ensure_bench() {
  if (bench) return bench->space != nullptr;
  bench = new Bench();
  const char* dir = std::getenv("TESS_DATA_DIR");
  if (chdir(dir ? dir : "data") != 0) return false;
  // The walk area with the most polygons among every ".PFD" of the data folder.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator("MAP", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext != ".pfd") continue;
    auto space = std::make_unique<PathSpace>();
    const std::string name = it->path().string();
    if (!space->load(name.c_str())) continue;
    if (!bench->space || space->polygon_count() > bench->space->polygon_count()) {
      bench->space = std::move(space);
      bench->file = name;
    }
  }
  if (!bench->space || !bench->space->polygon_count()) {
    bench->space.reset();
    return false;
  }
  int32_t lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
  for (const auto& p : bench->space->polygons) {
    for (int a = 0; a < 2; ++a) {
      lo[a] = std::min(lo[a], p->min[a]);
      hi[a] = std::max(hi[a], p->max[a]);
    }
  }
  std::mt19937 random(2024);
  std::uniform_real_distribution<float> x{float(lo[0]), float(hi[0])}, y{float(lo[1]), float(hi[1])};
  for (int i = 0; i < QUERIES; ++i) bench->points.push_back({x(random), y(random), 0});
  bench->space->polygon_at(0, 0, 0);  // builds the box tree before the clock runs
  return true;
}

void report(benchmark::State& state, int found, double height_sum) {
  state.SetItemsProcessed(state.iterations() * QUERIES);
  state.counters["per_query"] = benchmark::Counter(
      QUERIES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["polygons"] = double(bench->space->polygon_count());
  state.counters["hits"] = found;
  state.counters["height_sum"] = height_sum;
  state.SetLabel(bench->file);
}

void BM_WalkAreaQueries(benchmark::State& state) {
  if (!ensure_bench()) return state.SkipWithError("no walk area in the sample data (set TESS_DATA_DIR)");
  PathSpace& space = *bench->space;
  int found = 0;
  double height_sum = 0;
  for (auto _ : state) {
    found = 0;
    height_sum = 0;
    for (const FloatPoint& p : bench->points) {
      const int n = space.polygon_at(p.x, p.y, 0);
      if (!n) continue;
      ++found;
      height_sum += space.polygon_height(n, p.x, p.y);
    }
    benchmark::DoNotOptimize(height_sum);
  }
  report(state, found, height_sum);
}
BENCHMARK(BM_WalkAreaQueries)->Unit(benchmark::kMillisecond);

// The same queries, each testing every polygon from the last to the first (the order the tree's
// candidates are tried in) until one holds the point.
void BM_WalkAreaQueriesByScan(benchmark::State& state) {
  if (!ensure_bench()) return state.SkipWithError("no walk area in the sample data (set TESS_DATA_DIR)");
  PathSpace& space = *bench->space;
  int found = 0;
  double height_sum = 0;
  for (auto _ : state) {
    found = 0;
    height_sum = 0;
    for (const FloatPoint& p : bench->points) {
      for (size_t i = space.polygons.size(); i-- > 0;) {
        PathPolygon& polygon = *space.polygons[i];
        if (!polygon.contains(p.x, p.y, 0, false)) continue;
        ++found;
        height_sum += polygon.height_at(p.x, p.y);
        break;
      }
    }
    benchmark::DoNotOptimize(height_sum);
  }
  report(state, found, height_sum);
}
BENCHMARK(BM_WalkAreaQueriesByScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("walk area", "BM_WalkAreaQueriesByScan", "BM_WalkAreaQueries");
  benchmark::Shutdown();
  return 0;
}
