// Ballistic aiming: 100,000 launch impulses from `ballistic_velocity` (aims near and far, flat
// first solutions searched for a steeper arc) against a closed-form solution of the same aims that
// finds the same flight time on the same 0.2 s steps without trying them one by one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/ratio_reporter.h"
#include "items/throw_parameters.h"

namespace {

constexpr int AIMS = 100000;
constexpr float MASS = 3.0f, MAX_DISTANCE = 6000.0f, SPEED = 60.0f, GRAVITY = 1.5f, ELEVATION = 0.25f;
constexpr int32_t LIFETIME = 8000;
constexpr float G = 9.81f * GRAVITY, METRE = 1.0f / 46.1f;

struct Aim {
  D3DVECTOR from, to;
};

const std::vector<Aim>& aims() {
  static const std::vector<Aim> list = [] {
    std::vector<Aim> a;
    uint32_t s = 12345;
    const auto next = [&] {
      s = s * 1664525u + 1013904223u;
      return float(s >> 8) / float(1u << 24);
    };
    for (int i = 0; i < AIMS; ++i) {
      const float angle = next() * 6.2831853f, dist = 200.0f + next() * 5500.0f;
      a.push_back({{next() * 1000.0f, next() * 1000.0f, next() * 100.0f},
                   {std::cos(angle) * dist, std::sin(angle) * dist, next() * 300.0f - 150.0f}});
    }
    return a;
  }();
  return list;
}

// The same answer in closed form: the first try of the search that is steep enough follows from
// the height the arc must gain, rounded up to the search's 0.2 s steps.
D3DVECTOR closed_form(const D3DVECTOR& from, const D3DVECTOR& to) {
  D3DVECTOR d = to - from;
  const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (dist > MAX_DISTANCE) d = d * (MAX_DISTANCE / dist);
  const float h = std::sqrt(d.x * d.x + d.y * d.y);
  const float required = h >= 800.0f ? ELEVATION : 1.5f * h / 800.0f - 1.5f;
  const auto velocity = [&](float t) {
    return D3DVECTOR{d.x * METRE / t, d.y * METRE / t, (d.z * METRE + G * t * t / 2.0f) / t};
  };
  float t = std::min(dist, MAX_DISTANCE) / SPEED;
  D3DVECTOR v = velocity(t);
  if (v.z / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) < required) {
    const float rise = required * h * METRE / std::sqrt(1.0f - required * required) - d.z * METRE;
    const float exact = rise > 0.0f ? std::sqrt(2.0f * rise / G) : 0.3f;
    const float steps = std::max(std::ceil((exact - 0.1f) / 0.2f - 1e-4f), 1.0f);
    t = std::min(0.1f + 0.2f * steps, float(LIFETIME) / 1000.0f);
    v = velocity(t);
  }
  return v * (MASS * 1000.0f);
}

void BM_BallisticVelocity(benchmark::State& state) {
  const std::vector<Aim>& list = aims();
  float sum = 0.0f;
  for (auto _ : state)
    for (const Aim& a : list)
      sum += ballistic_velocity(a.from, a.to, MASS, MAX_DISTANCE, 0.0f, SPEED, GRAVITY, ELEVATION, 900.0f,
                                LIFETIME)
                 .z;
  benchmark::DoNotOptimize(sum);
  state.counters["solutions"] = double(AIMS);
  state.counters["ns_per_solution"] = benchmark::Counter(
      double(AIMS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BallisticVelocity)->Unit(benchmark::kMillisecond);

void BM_ClosedForm(benchmark::State& state) {
  const std::vector<Aim>& list = aims();
  float sum = 0.0f;
  for (auto _ : state)
    for (const Aim& a : list) sum += closed_form(a.from, a.to).z;
  benchmark::DoNotOptimize(sum);
  state.counters["solutions"] = double(AIMS);
}
BENCHMARK(BM_ClosedForm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Both answer the same impulses, so that the ratio compares the same work.
  int differ = 0;
  for (const Aim& a : aims()) {
    const D3DVECTOR s = ballistic_velocity(a.from, a.to, MASS, MAX_DISTANCE, 0.0f, SPEED, GRAVITY, ELEVATION,
                                           900.0f, LIFETIME);
    const D3DVECTOR c = closed_form(a.from, a.to);
    if (std::fabs(s.x - c.x) + std::fabs(s.y - c.y) + std::fabs(s.z - c.z) > 1e-2f * (1.0f + std::fabs(s.z)))
      ++differ;
  }
  printf("aims whose closed form differs from the search: %d of %d\n", differ, AIMS);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("ballistic aiming", "BM_ClosedForm", "BM_BallisticVelocity");
  benchmark::Shutdown();
  return 0;
}
