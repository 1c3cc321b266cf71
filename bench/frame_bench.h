// What the frame benchmarks share beside their command line: the pixels of the frame read back, so
// that both sides are checked to draw the same picture.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_arguments.h"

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
