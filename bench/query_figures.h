// What the query benchmarks report: the median and 99th percentile of their per-query times, and
// the length of the walk a waypoint list describes.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/waypoint_list.h"

// Sorts the per-query times (µs) and reports their median and 99th percentile.
inline void report_query_times(benchmark::State& state, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

// The length of a waypoint list's walk from its start.
inline double walk_length(const WaypointList& list) {
  double length = 0;
  for (int i = 1; i <= list.size(); ++i) {
    const Waypoint* a = list.point(i - 1);
    const Waypoint* b = list.point(i);
    length += std::hypot(double(b->x) - a->x, double(b->y) - a->y);
  }
  return length;
}
