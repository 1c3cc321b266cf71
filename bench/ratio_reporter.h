// A console reporter that keeps each benchmark's real time per iteration (the median when there are
// repetitions) and prints the ratio of a baseline's time to a contender's: 1.0 means the contender
// costs nothing over the baseline.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations <= 0) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      seconds_[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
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

 private:
  std::map<std::string, double> seconds_;
};
