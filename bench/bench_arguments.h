// The command line every benchmark starts from: the heap (linked and set up as the game's) named in
// the context, and repetitions interleaved so that a baseline and its contender see the same machine.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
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
