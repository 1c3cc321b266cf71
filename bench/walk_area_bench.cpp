// 100,000 floor-height and containment queries on the largest walk area of the sample data (and,
// as the second argument, on a generated 100,000-unit forest of 1,600 trunks, to show how the
// queries scale): the polygon under each point found through the walk area's box tree, then its
// floor height there; against the same queries answered by testing every polygon in turn (the
// plain scan the tree replaces). The points are the same pseudo-random ones in both, spread over
// the walk area's box. Run it from anywhere: it reads the sample data folder (TESS_DATA_DIR, else
// "data" beside it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_arguments.h"
#include "bench/largest_walk_area.h"
#include "bench/ratio_reporter.h"
#include "physics/path_space.h"

namespace {

// The points asked for: 100,000, or 10,000 in a brief run.
const int QUERIES = brief_run() ? 10000 : 100000;

struct Bench {
  std::unique_ptr<PathSpace> space;
  std::string file;
  std::vector<FloatPoint> points;
};

Bench* benches[2] = {};

// The largest walk area of the data folder, or none.
void load_largest(Bench& b) {
  LargestWalkArea largest = load_largest_walk_area();
  b.space = std::move(largest.space);
  b.file = std::move(largest.file);
}

// A square of 100,000 units with 40 x 40 square trunks (10 x 10 in a brief run), built by the
// walk-area builder.
const int TRUNK_ROWS = brief_run() ? 10 : 40;
void build_forest(Bench& b) {
  auto space = std::make_unique<PathSpace>();
  auto loop = [&](std::initializer_list<IntPair> corners) {
    const int first = space->point_count() + 1;
    for (const IntPair& c : corners) space->add_point(c.x, c.y, 0);
    const int n = int(corners.size());
    for (int i = 0; i < n; ++i) space->add_source_line(first + i, first + (i + 1) % n);
  };
  loop({{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}});
  for (int row = 0; row < TRUNK_ROWS; ++row) {
    for (int col = 0; col < TRUNK_ROWS; ++col) {
      const int32_t x = 1200 + col * 2450 + (row * 37 % 11) * 60,
                    y = 1200 + row * 2450 + (col * 53 % 13) * 50;
      loop({{x, y}, {x, y + 300}, {x + 300, y + 300}, {x + 300, y}});
    }
  }
  if (!space->triangulate(false, nullptr, nullptr)) return;
  space->merge_polygons(false);
  b.space = std::move(space);
  b.file = "generated forest";
}

Bench* ensure_bench(int which) {
  if (benches[which]) return benches[which]->space ? benches[which] : nullptr;
  Bench& b = *(benches[which] = new Bench());
  if (which == 0)
    load_largest(b);
  else
    build_forest(b);
  if (!b.space || !b.space->polygon_count()) {
    b.space.reset();
    return nullptr;
  }
  int32_t lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
  for (const auto& p : b.space->polygons) {
    for (int a = 0; a < 2; ++a) {
      lo[a] = std::min(lo[a], p->min[a]);
      hi[a] = std::max(hi[a], p->max[a]);
    }
  }
  std::mt19937 random(2024);
  std::uniform_real_distribution<float> x{float(lo[0]), float(hi[0])}, y{float(lo[1]), float(hi[1])};
  for (int i = 0; i < QUERIES; ++i) b.points.push_back({x(random), y(random), 0});
  b.space->polygon_at(0, 0, 0);  // builds the box tree before the clock runs
  return &b;
}

void report(benchmark::State& state, const Bench* bench, int found, double height_sum) {
  state.SetItemsProcessed(state.iterations() * QUERIES);
  state.counters["per_query"] = benchmark::Counter(
      QUERIES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["polygons"] = double(bench->space->polygon_count());
  state.counters["hits"] = found;
  state.counters["height_sum"] = height_sum;
  state.SetLabel(bench->file);
}

void tree_queries(benchmark::State& state, int which) {
  const Bench* bench = ensure_bench(which);
  if (!bench) return state.SkipWithError("no walk area (set TESS_DATA_DIR)");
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
  report(state, bench, found, height_sum);
}

// The same queries, each testing every polygon from the last to the first (the order the tree's
// candidates are tried in) until one holds the point.
void scan_queries(benchmark::State& state, int which) {
  const Bench* bench = ensure_bench(which);
  if (!bench) return state.SkipWithError("no walk area (set TESS_DATA_DIR)");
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
  report(state, bench, found, height_sum);
}

void BM_SampleQueries(benchmark::State& state) {
  tree_queries(state, 0);
}
void BM_SampleQueriesByScan(benchmark::State& state) {
  scan_queries(state, 0);
}
void BM_ForestQueries(benchmark::State& state) {
  tree_queries(state, 1);
}
void BM_ForestQueriesByScan(benchmark::State& state) {
  scan_queries(state, 1);
}
BENCHMARK(BM_SampleQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleQueriesByScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForestQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForestQueriesByScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = bench_arguments(argc, argv, 5);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("sample walk area", "BM_SampleQueriesByScan", "BM_SampleQueries");
  reporter.print_ratio("forest", "BM_ForestQueriesByScan", "BM_ForestQueries");
  benchmark::Shutdown();
  return 0;
}
