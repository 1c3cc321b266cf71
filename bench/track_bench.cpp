// 10,000 track queries between random node pairs of the largest track of the sample data's track
// files: the whole query (find_path_2), and the search alone against a textbook A* over the same nodes and
// edges with a binary heap (the plain search it stands beside), both on the same pairs. Reports the
// median and 99th percentile per query for each and checks that both find paths of the same length.
// Run it from anywhere: it reads the sample data folder (TESS_DATA_DIR, else "data" beside it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "bench/query_figures.h"
#include "bench/ratio_reporter.h"
#include "physics/track_res.h"
#include "physics/waypoint_list.h"

namespace {

constexpr int QUERIES = 10000;
constexpr int BUDGET = 100000;
using Clock = std::chrono::steady_clock;

struct Bench {
  std::unique_ptr<TrackRes> res;
  int track = 0;
  std::string file;
  std::vector<std::pair<int, int>> pairs;  // 0-based node indices
};

Bench* bench = nullptr;

Bench& setup() {
  if (bench) return *bench;
  bench = new Bench();
  const char* dir = std::getenv("TESS_DATA_DIR");
  if (chdir(dir ? dir : "data") != 0) return *bench;
  std::error_code ec;
  int best_nodes = 0;
  for (auto it = std::filesystem::recursive_directory_iterator("MAP", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".trk") continue;
    auto res = std::make_unique<TrackRes>();
    const std::string name = it->path().string();
    res->load(name.c_str());
    // The file's largest track; the file is kept only when that one beats the best so far.
    int largest = 0;
    for (int n = 1; n <= res->track_count(); ++n) {
      if (res->track(n)->node_count() > best_nodes) {
        best_nodes = res->track(n)->node_count();
        largest = n;
      }
    }
    if (largest) {
      bench->res = std::move(res);
      bench->track = largest;
      bench->file = name;
    }
  }
  std::mt19937 random(1977);
  std::uniform_int_distribution<int> pick(0, std::max(0, best_nodes - 1));
  for (int i = 0; i < QUERIES; ++i) bench->pairs.emplace_back(pick(random), pick(random));
  return *bench;
}

// The plain search: A* with a binary heap, ground distances as integers like the track search's.
int plain_search(const Track& t, int s, int g) {
  auto distance = [&](int a, int b) {
    const double dx = double(t.nodes[size_t(a)].grid_x) - t.nodes[size_t(b)].grid_x;
    const double dy = double(t.nodes[size_t(a)].grid_y) - t.nodes[size_t(b)].grid_y;
    return int(std::sqrt(dx * dx + dy * dy));
  };
  const size_t n = t.nodes.size();
  std::vector<int> cost(n, INT32_MAX);
  std::vector<char> done(n, 0);
  using Entry = std::pair<int, int>;  // f, node
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  cost[size_t(s)] = 0;
  open.emplace(distance(s, g), s);
  while (!open.empty()) {
    const int p = open.top().second;
    open.pop();
    if (p == g) return cost[size_t(g)];
    if (done[size_t(p)]) continue;
    done[size_t(p)] = 1;
    for (const TrackNode* e : t.nodes[size_t(p)].neighbours) {
      if (!e) continue;
      const int i = int(e - t.nodes.data());
      const int c = cost[size_t(p)] + distance(p, i);
      if (c < cost[size_t(i)]) {
        cost[size_t(i)] = c;
        open.emplace(c + distance(i, g), i);
      }
    }
  }
  return -1;
}

// The whole query: nearest nodes, the search, the leading nodes passed by, the search again.
void BM_TrackQuery(benchmark::State& state) {
  Bench& b = setup();
  if (!b.res) return state.SkipWithError("no track file in the data folder");
  Track& t = *b.res->track(b.track);
  WaypointList list;
  std::vector<double> micros;
  int found = 0;
  double length = 0;
  for (auto _ : state) {
    micros.clear();
    found = 0;
    length = 0;
    for (const auto& [s, g] : b.pairs) {
      const float* a = t.nodes[size_t(s)].position;
      const float* z = t.nodes[size_t(g)].position;
      const Clock::time_point start = Clock::now();
      const int ok = b.res->find_path_2(list, b.track, a, z, BUDGET);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      if (ok) {
        ++found;
        length += walk_length(list);
      }
    }
  }
  report_query_times(state, micros);
  state.counters["found"] = found;
  state.counters["nodes"] = t.node_count();
  state.SetLabel(b.file);
  (void)length;
}

// The search alone from node to node, the same work as the plain search's.
void BM_TrackSearch(benchmark::State& state) {
  Bench& b = setup();
  if (!b.res) return state.SkipWithError("no track file in the data folder");
  Track& t = *b.res->track(b.track);
  WaypointList list;
  std::vector<double> micros;
  int found = 0;
  for (auto _ : state) {
    micros.clear();
    found = 0;
    for (const auto& [s, g] : b.pairs) {
      const TrackNode& goal = t.nodes[size_t(g)];
      const Clock::time_point start = Clock::now();
      list.init(0, 0, 0, goal.grid_x, goal.grid_y, goal.grid_z);
      found += TrackRes::search(list, &t.nodes[size_t(s)], &t.nodes[size_t(g)], BUDGET);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  }
  report_query_times(state, micros);
  state.counters["found"] = found;
}

void BM_PlainAStar(benchmark::State& state) {
  Bench& b = setup();
  if (!b.res) return state.SkipWithError("no track file in the data folder");
  const Track& t = *b.res->track(b.track);
  std::vector<double> micros;
  int found = 0;
  for (auto _ : state) {
    micros.clear();
    found = 0;
    for (const auto& [s, g] : b.pairs) {
      const Clock::time_point start = Clock::now();
      const int cost = plain_search(t, s, g);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      found += cost >= 0;
    }
  }
  report_query_times(state, micros);
  state.counters["found"] = found;
}

// Both searches find the shortest way on the sample tracks: the track search's path (from its first
// node on) is as long as the plain search's cost, within a unit per node for the integer distances.
void BM_SameLengths(benchmark::State& state) {
  Bench& b = setup();
  if (!b.res) return state.SkipWithError("no track file in the data folder");
  Track& t = *b.res->track(b.track);
  WaypointList list;
  int different = 0;
  for (auto _ : state) {
    different = 0;
    for (const auto& [s, g] : b.pairs) {
      if (s == g) continue;
      WaypointList path;
      path.init(0, 0, 0, t.nodes[size_t(g)].grid_x, t.nodes[size_t(g)].grid_y, t.nodes[size_t(g)].grid_z);
      const bool ok = TrackRes::search(path, &t.nodes[size_t(s)], &t.nodes[size_t(g)], BUDGET);
      const int plain = plain_search(t, s, g);
      if (ok != (plain >= 0)) {
        ++different;
        continue;
      }
      if (!ok) continue;
      // From the start node (the last record) to the goal.
      double length = 0;
      for (int i = 2; i <= path.size(); ++i)
        length += std::hypot(double(path.point(i)->x) - path.point(i - 1)->x,
                             double(path.point(i)->y) - path.point(i - 1)->y);
      if (std::fabs(length - plain) > t.node_count()) ++different;
    }
  }
  state.counters["different"] = different;
}

BENCHMARK(BM_TrackQuery)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackSearch)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAStar)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameLengths)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("track search", "BM_PlainAStar", "BM_TrackSearch");
  benchmark::Shutdown();
  delete bench;
  return 0;
}
