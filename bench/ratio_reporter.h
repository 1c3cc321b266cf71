// A console reporter that keeps each benchmark's real time per iteration and its counters (the
// medians when there are repetitions) and prints the ratio of a baseline's time to a contender's:
// 1.0 means the contender costs nothing over the baseline.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_arguments.h"

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations <= 0) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      const std::string& name = r.run_name.function_name;
      seconds_[name] = r.real_accumulated_time / double(r.iterations);
      for (const auto& [key, counter] : r.counters) counters_[name][key] = counter.value;
    }
  }

  // Prints "ratio <label> <baseline> / <contender> = x" when both ran.
  void print_ratio(const std::string& label, const std::string& baseline,
                   const std::string& contender) const {
    auto b = seconds_.find(baseline), c = seconds_.find(contender);
    if (b != seconds_.end() && c != seconds_.end() && c->second > 0)
      printf("ratio %-18s %s / %s = %.3f\n", label.c_str(), baseline.c_str(), contender.c_str(),
             b->second / c->second);
  }

  // Compares the "lit_pixels" and "brightness" counters of two benchmarks that ran: the lit pixels
  // may differ by `lit_share` of the baseline's, the brightness by `levels`. Prints the comparison;
  // false when they differ (true when either did not run).
  bool same_pixels(const std::string& label, const std::string& baseline, const std::string& contender,
                   double lit_share, double levels) const {
    auto b = counters_.find(baseline), c = counters_.find(contender);
    if (b == counters_.end() || c == counters_.end()) return true;
    auto value = [](const std::map<std::string, double>& m, const char* key) {
      auto it = m.find(key);
      return it == m.end() ? -1.0 : it->second;
    };
    const double bl = value(b->second, "lit_pixels"), cl = value(c->second, "lit_pixels");
    const double bb = value(b->second, "brightness"), cb = value(c->second, "brightness");
    const bool same =
        bl > 0 && cl > 0 && std::fabs(bl - cl) <= lit_share * bl && std::fabs(bb - cb) <= levels;
    printf("pixels %-17s %s / %s: lit %.0f / %.0f, brightness %.1f / %.1f: %s\n", label.c_str(),
           baseline.c_str(), contender.c_str(), bl, cl, bb, cb, same ? "same" : "DIFFERENT");
    return same;
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, std::map<std::string, double>> counters_;
};

// Runs the benchmarks the command line selects with interleaved repetitions, then prints each
// (label, baseline, contender) ratio.
inline int run_with_ratios(int argc, char** argv, int repetitions,
                           std::initializer_list<std::vector<std::string>> ratios) {
  std::vector<char*> args = bench_arguments(argc, argv, repetitions);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::vector<std::string>& r : ratios) reporter.print_ratio(r[0], r[1], r[2]);
  benchmark::Shutdown();
  return 0;
}
