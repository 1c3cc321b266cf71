// What the frame benchmarks share: the heap (linked and set up as the game's) named in the context,
// repetitions interleaved so that a baseline and its contender see the same machine, and
// the pixels of the frame read back so that both sides are checked to draw the same picture.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/heap_setup.h"

// Names the heap in the context and adds interleaved repetitions unless the command line names its
// own. Call before benchmark::Initialize with the arguments it returns (they live as long as the
// program).
inline std::vector<char*> frame_bench_arguments(int argc, char** argv, int repetitions) {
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

// The bound target's pixels: how many are not black, and the mean brightness of all (0 to 255).
struct FramePixels {
  double lit = 0, brightness = 0;
};

inline FramePixels read_frame_pixels(int width, int height) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  FramePixels f;
  double sum = 0;
  for (uint32_t p : pixels) {
    f.lit += (p & 0xFFFFFF) != 0;
    sum += double(p & 0xFF) + double(p >> 8 & 0xFF) + double(p >> 16 & 0xFF);
  }
  f.brightness = sum / 3.0 / double(pixels.size());
  return f;
}

inline void report_frame_pixels(benchmark::State& state, const FramePixels& f) {
  state.counters["lit_pixels"] = f.lit;
  state.counters["brightness"] = f.brightness;
}
