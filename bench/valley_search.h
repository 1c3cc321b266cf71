// What the search benchmarks over the sample valley share: the services, the game date and the
// nations they start with, units placed around the valley's village and keep, and the timing of
// single searches, a frame's cursor or view set before each.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/math3d.h"
#include "flow/wiring.h"
#include "foundation/misc.h"
#include "foundation/v3d_lib.h"
#include "game/game_date.h"
#include "nations/nation_array.h"

namespace valley {

// The centres of the sample valley's village and keep; the armies stand within SPREAD of them.
constexpr float VILLAGE[2] = {10500.0f, 12500.0f};
constexpr float KEEP[2] = {20500.0f, 21500.0f};
constexpr float SPREAD = 2500.0f;

// The services wired, the game's date set, nations 1 to `nations` made and the random numbers at
// their fixed seed.
inline void start(int nations) {
  wire_services();
  game_info.init(1415, 6, 21);
  for (int n = 1; n <= nations; ++n) nation_array.create(n);
  misc.set_seed(1977);
}

// The vector-math library opened (from TESS_BIN_DIR, else from the folder above this program's),
// then started as above with nations 1 and 2 at war; false without the library.
inline bool start_at_war() {
  const char* bin = std::getenv("TESS_BIN_DIR");
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  if (!v3d_lib.open((bin ? std::filesystem::path(bin) : exe.parent_path()).string() + "/")) return false;
  start(2);
  nation_array[1]->set_relation_status(2, RELATION_WAR, false);
  return true;
}

// A random point within SPREAD of the centre, 120 to 320 high.
inline D3DVECTOR around(const float centre[2]) {
  return D3DVECTOR{centre[0] + misc.random_float(-SPREAD, SPREAD),
                   centre[1] + misc.random_float(-SPREAD, SPREAD), 120.0f + misc.random_float(0.0f, 200.0f)};
}

// The time of each search of a pass, and how many found something.
class SearchTimes {
 public:
  explicit SearchTimes(int searches) : ns_(size_t(searches)) {}

  // Times search `i` (an answer above 0 counts as found).
  template <typename Search>
  void time(int i, Search search) {
    const auto start = std::chrono::steady_clock::now();
    const int32_t got = search();
    ns_[size_t(i)] =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                   .count());
    found_ += got > 0;
    benchmark::DoNotOptimize(found_);
  }

  // Counters: the median and 99th percentile of one search in nanoseconds (of the last pass), and
  // the share of searches that found something.
  void report(benchmark::State& state) {
    std::sort(ns_.begin(), ns_.end());
    const size_t n = ns_.size();
    state.counters["median_ns"] = ns_[n / 2];
    state.counters["p99_ns"] = ns_[n * 99 / 100];
    state.counters["found_share"] = double(found_) / double(state.iterations() * n);
  }

 private:
  std::vector<double> ns_;
  int64_t found_ = 0;
};

// A pass of `count` searches, each timed after `place(i)` set search i's cursor or view; skipped
// when `set_up` finds no vector-math library.
template <typename SetUp, typename Place, typename Search>
void sweep(benchmark::State& state, SetUp set_up, int count, Place place, Search search) {
  if (!set_up()) {
    state.SkipWithError("the vector-math library is not there");
    return;
  }
  SearchTimes times(count);
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      place(i);
      times.time(i, search);
    }
  }
  times.report(state);
}

}  // namespace valley
