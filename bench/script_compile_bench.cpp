// Compiling a generated event script of 10,000 lines (declarations, ID blocks with calls, waits,
// assignments and IF statements with expressions) against splitting the same text into words with
// a plain loop: the ratio is what the tokenizer, the parse and the node tree cost over reading the
// text once.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio_reporter.h"
#include "script/script.h"

namespace {

constexpr int LINES = 10000;

// Ten lines a block, after a head of variables.
const std::string& generated_script() {
  static const std::string text = [] {
    std::string s = "// generated\n\"bench\"\n{\n";
    int lines = 3;
    for (int v = 0; v < 20; ++v, ++lines) s += "  INT v" + std::to_string(v) + "\n";
    for (int id = 1; lines + 10 < LINES; ++id, lines += 10) {
      const std::string n = std::to_string(id), v = "v" + std::to_string(id % 20);
      s += "  ID " + n + "\n  {\n";
      s += "    " + v + " = FUNC(\"random_number\", " + n + ")\n";
      s += "    WAIT { DIALOG(\"add_dialog\", \"[" + n + "\", 1) }\n";
      s += "    IF (" + v + " * 2 + 1 > " + n + " && " + v + " != 3 || 1.5 < 2)\n";
      s += "    {\n      FUNC(\"set_scenario_stage\", " + n + ")\n";
      s += "    }\n    ELSE { GOTO: " + std::to_string(id + 1) + " }\n";
      s += "  }\n";
    }
    while (lines + 1 < LINES) {
      s += "  // padding\n";
      ++lines;
    }
    return s + "}\n";
  }();
  return text;
}

void BM_CompileScript(benchmark::State& state) {
  const std::string& text = generated_script();
  int64_t statements = 0;
  for (auto _ : state) {
    Script script;
    if (!ScriptStatementCompile::compile(script, text.c_str(), "bench.SCE")) {
      state.SkipWithError(script.compile_error().c_str());
      break;
    }
    statements += script.statement_count();
  }
  benchmark::DoNotOptimize(statements);
  state.counters["lines"] = LINES;
}
BENCHMARK(BM_CompileScript)->Unit(benchmark::kMillisecond);

// The same text cut into words at white space, each kept as a view, in a plain loop.
void BM_SplitWords(benchmark::State& state) {
  const std::string& text = generated_script();
  int64_t words = 0;
  for (auto _ : state) {
    std::vector<std::string_view> list;
    size_t start = std::string::npos;
    for (size_t i = 0; i <= text.size(); ++i) {
      const char c = i < text.size() ? text[i] : ' ';
      const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
      if (!blank && start == std::string::npos) start = i;
      if (blank && start != std::string::npos) {
        list.emplace_back(text.data() + start, i - start);
        start = std::string::npos;
      }
    }
    words += int64_t(list.size());
    benchmark::DoNotOptimize(list.data());
  }
  benchmark::DoNotOptimize(words);
  state.counters["lines"] = LINES;
}
BENCHMARK(BM_SplitWords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("script compile", "BM_CompileScript", "BM_SplitWords");
  benchmark::Shutdown();
  return 0;
}
