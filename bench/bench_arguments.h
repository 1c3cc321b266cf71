// The command line every benchmark starts from: the heap (linked and set up as the game's) named in
// the context, and repetitions interleaved so that a baseline and its contender see the same machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/heap_setup.h"

// Names the heap in the context and adds interleaved repetitions unless the command line names its
// own. Call before benchmark::Initialize with the arguments it returns (they live as long as the
// program).
inline std::vector<char*> bench_arguments(int argc, char** argv, int repetitions) {
  benchmark::AddCustomContext("heap", heap_description());
  static std::vector<std::string> added;
  auto given = [&](const char* flag) {
    for (int i = 1; i < argc; ++i)
      if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
    return false;
  };
  if (!given("--benchmark_repetitions"))
    added.push_back("--benchmark_repetitions=" + std::to_string(repetitions));
  if (!given("--benchmark_enable_random_interleaving"))
    added.push_back("--benchmark_enable_random_interleaving=true");
  std::vector<char*> args(argv, argv + argc);
  for (std::string& a : added) args.insert(args.begin() + 1, a.data());
  return args;
}

// True in a brief run: a minimum time under a tenth of a second on the command line, as the test run
// gives. Read from the process's own command line, so that it also serves the counts benchmarks
// register before main.
inline bool brief_run() {
  static const bool brief = [] {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string flag = "--benchmark_min_time=";
    size_t at = 0;
    while (at < line.size()) {
      const size_t end = std::min(line.find('\0', at), line.size());
      const std::string arg = line.substr(at, end - at);
      if (arg.rfind(flag, 0) == 0 && std::atof(arg.c_str() + flag.size()) < 0.1) return true;
      at = end + 1;
    }
    return false;
  }();
  return brief;
}
