// 50 barracks waiting for a clear box among 1,000 units: the frame's facility pass (packing the live
// units' positions, then FacilityArray::process with each barrack's orders and its box test through
// the items' import) against a plain loop testing the same boxes against the same unit positions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/ratio_reporter.h"
#include "flow/facility_services.h"
#include "flow/wiring.h"
#include "items/barrack.h"
#include "items/facility_array.h"
#include "items/items_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

constexpr int UNITS = 1000;
constexpr int BARRACKS = 50;

struct Yard {
  std::vector<BBox> boxes;
  std::vector<D3DVECTOR> positions;
  Yard() {
    wire_services();
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "SOLDIER");
    t.hit_points = 10;
    const int16_t type = int16_t(unit_res.add(std::move(t)));
    // Units on a 40 x 25 grid 100 apart; each barrack's box holds the unit at the east end of a row,
    // so a test walks the array up to that row.
    for (int i = 0; i < UNITS; ++i) {
      Unit& u = *unit_array[unit_array.add(type)];
      u.hit_point = 10;
      u.set_position(float(i % 40) * 100.0f, float(i / 40) * 100.0f, 0.0f);
      positions.push_back(u.position);
    }
    items_imports.unit_in_box = unit_in_box;
    for (int b = 0; b < BARRACKS; ++b) {
      Barrack& k = *facility_array[facility_array.add(Facility::BARRACK)]->as_barrack();
      const float x = 3900.0f, y = float(b % 25) * 100.0f;
      k.set_placement(x, y, 0, BBox{{x - 20, y - 20, -64}, {x + 20, y + 20, 300}});
      k.add_leader(type, int16_t(b + 1), 1, "Leader", "");
      boxes.push_back(k.box);
    }
  }
};

Yard& yard() {
  static Yard y;
  return y;
}

void BM_FacilityProcess(benchmark::State& state) {
  yard();
  // Each pass packs the positions again, as each frame does.
  for (auto _ : state) process_facilities();
  state.counters["barracks"] = BARRACKS;
}
BENCHMARK(BM_FacilityProcess)->Unit(benchmark::kMicrosecond);

// The same boxes against the same positions, with nothing else.
void BM_PlainBoxes(benchmark::State& state) {
  const Yard& y = yard();
  int64_t clear = 0;
  for (auto _ : state)
    for (const BBox& box : y.boxes) {
      bool occupied = false;
      for (const D3DVECTOR& p : y.positions)
        if (p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y) {
          occupied = true;
          break;
        }
      clear += occupied ? 0 : 1;
    }
  benchmark::DoNotOptimize(clear);
  state.counters["barracks"] = BARRACKS;
}
BENCHMARK(BM_PlainBoxes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("facilities", "BM_PlainBoxes", "BM_FacilityProcess");
  benchmark::Shutdown();
  return 0;
}
