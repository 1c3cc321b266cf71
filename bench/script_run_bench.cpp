// Running event scripts. (1) A pass over a script of integer arithmetic assignments, IF tests and
// cheap FUNC calls, against a plain C++ loop doing the same work (the same arithmetic, branches and
// draws of the shared random generator): statements per second and the ratio. (2) One frame of a
// script waiting on two calls (the WAIT polls both) against one frame of a script making one call
// that does nothing but answer.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratio_reporter.h"
#include "foundation/misc.h"
#include "script/script.h"
#include "script/script_execution.h"

namespace {

constexpr int GROUPS = 200;

// Each group: a = a + 3; b = a * 2 - b; IF a > b { c = c + 1 } ELSE { c = c - 1 }; d = random 10.
// Five statements run per group (the IF and the one branch statement it takes count one each).
const std::string& arithmetic_script() {
  static const std::string text = [] {
    std::string s = "\"bench\" {\nINT a\nINT b\nINT c\nINT d\n";
    for (int g = 0; g < GROUPS; ++g)
      s += "a = (a + 3)\nb = (a * 2 - b)\nIF (a > b) { c = (c + 1) } ELSE { c = (c - 1) }\n"
           "d = FUNC(\"random_number\", 10)\n";
    return s + "}\n";
  }();
  return text;
}

void BM_ScriptPass(benchmark::State& state) {
  Script script;
  if (!ScriptStatementCompile::compile(script, arithmetic_script().c_str(), "bench.SCE")) {
    state.SkipWithError(script.compile_error().c_str());
    return;
  }
  int64_t statements = 0;
  for (auto _ : state) {
    script.execute();
    statements += SCRIPT_PASS_BUDGET - script_pass::statements_left();
  }
  benchmark::DoNotOptimize(script.variable(3)->value.integer);
  state.SetItemsProcessed(statements);
  state.counters["statements_per_second"] =
      benchmark::Counter(double(statements), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptPass);

// The same work written in C++.
void BM_PlainLoop(benchmark::State& state) {
  int32_t a = 0, b = 0, c = 0, d = 0;
  int64_t statements = 0;
  for (auto _ : state) {
    for (int g = 0; g < GROUPS; ++g) {
      a = static_cast<int32_t>(static_cast<uint32_t>(a) + 3u);
      b = static_cast<int32_t>(static_cast<uint32_t>(a) * 2u - static_cast<uint32_t>(b));
      if (a > b)
        c = static_cast<int32_t>(static_cast<uint32_t>(c) + 1u);
      else
        c = static_cast<int32_t>(static_cast<uint32_t>(c) - 1u);
      d = misc.random(10);
      benchmark::DoNotOptimize(d);
    }
    benchmark::ClobberMemory();
    statements += 5 * GROUPS;
  }
  benchmark::DoNotOptimize(c);
  state.SetItemsProcessed(statements);
  state.counters["statements_per_second"] =
      benchmark::Counter(double(statements), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainLoop);

// The game clock stands still, so the pause never ends: every frame polls both calls.
void BM_FrameWaitingOnTwoCalls(benchmark::State& state) {
  Script script;
  ScriptStatementCompile::compile(
      script, "\"w\" { WAIT { FUNC(\"pause_script\", 100000) FUNC(\"pause_script\", 100000) } }", "w.SCE");
  for (auto _ : state) benchmark::DoNotOptimize(script.execute());
}
BENCHMARK(BM_FrameWaitingOnTwoCalls);

void BM_FrameWithAnEmptyCall(benchmark::State& state) {
  Script script;
  ScriptStatementCompile::compile(script, "\"e\" { FUNC(\"get_character_recno\") }", "e.SCE");
  for (auto _ : state) benchmark::DoNotOptimize(script.execute());
}
BENCHMARK(BM_FrameWithAnEmptyCall);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("script statements", "BM_PlainLoop", "BM_ScriptPass");
  reporter.print_ratio("script wait frame", "BM_FrameWithAnEmptyCall", "BM_FrameWaitingOnTwoCalls");
  benchmark::Shutdown();
  return 0;
}
