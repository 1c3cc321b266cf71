// Processor time of filling the 2D layers for one frame: 2,000 plain quads and 5,000 glyphs drawn
// as text through Font2D (50 lines of 100 characters), against a plain baseline that writes the
// same vertices into a preallocated array; the glyphs as raw quads are measured too. Drawing on the
// device is not included (no device here).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/fake_2d.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "foundation/mem.h"
#include "game/display_mode.h"
#include "gui/font_2d.h"
#include "gui/renderer_2d.h"
#include "models/plane.h"

namespace {

// An untimed pass first proves that the text yields 5,000 glyph quads. Each timed iteration then
// queues the plain quads, lays out the same text through Font2D and empties the layers.
void BM_Renderer2DFrame(benchmark::State& state) {
  display_mode.width = 1024;
  display_mode.height = 768;
  screen_2d.init();
  Texture* texture = fake_texture("BENCH_FONT", 256);
  Font2D font;
  make_font(font, "BENCH_FONT");
  // 50 lines of 100 glyphs, no blanks: 5,000 glyph quads.
  std::vector<std::string> lines;
  for (int i = 0; i < 50; ++i) {
    std::string line;
    for (int c = 0; c < 100; ++c) line += char(33 + (i * 7 + c * 13) % 94);
    lines.push_back(line);
  }
  const Colour white(255, 255, 255, 255), grey(128, 128, 128, 204);
  auto draw_lines = [&] {
    for (int i = 0; i < 50; ++i)
      font.draw_text(4, (i % 25) * 30, 5 + i % 6, lines[size_t(i)].c_str(), white, -1, 0, 1, 2, 0, 1.25f,
                     1.0f);
  };
  // Every glyph becomes a quad (the layers have room for them all).
  draw_lines();
  int32_t quads = 0;
  // These bounds must match the layers draw_lines uses; a quad is four vertices.
  for (int layer = 5; layer <= 10; ++layer) quads += screen_2d.layer_plane(layer)->vertex_count / 4;
  // Without this the glyphs of the check would still be queued in the first timed iteration.
  screen_2d.clear_layers();
  // After SkipWithError the timed loop runs no iterations, but control still reaches the cleanup
  // below.
  if (quads != 5000) state.SkipWithError("the glyphs did not all reach the layers");
  for (auto _ : state) {
    for (int i = 0; i < 2000; ++i) {
      const int16_t x = int16_t((i * 37) % 1000), y = int16_t((i * 53) % 740);
      screen_2d.draw_quad(x, y, int16_t(x + 20), int16_t(y + 20), 1 + i % 4, grey, nullptr, 3, 1, 1, 0);
    }
    draw_lines();
    screen_2d.clear_layers();
  }
  font.free();
  screen_2d.deinit();
  texture->base = nullptr;
  texture_array.release(texture);
}
BENCHMARK(BM_Renderer2DFrame)->Unit(benchmark::kMicrosecond);

void BM_Renderer2DRawQuads(benchmark::State& state) {
  display_mode.width = 1024;
  display_mode.height = 768;
  screen_2d.init();
  Texture* font = fake_texture("BENCH_FONT", 256);
  const Colour white(255, 255, 255, 255), grey(128, 128, 128, 204);
  for (auto _ : state) {
    for (int i = 0; i < 2000; ++i) {
      const int16_t x = int16_t((i * 37) % 1000), y = int16_t((i * 53) % 740);
      screen_2d.draw_quad(x, y, int16_t(x + 20), int16_t(y + 20), 1 + i % 4, grey, nullptr, 3, 1, 1, 0);
    }
    // The glyphs skip Font2D and go straight to draw_quad, 140 to a row; the last, 4999, lands in
    // row 35 at y = 700.
    for (int i = 0; i < 5000; ++i) {
      const int16_t x = int16_t((i * 7) % 1000), y = int16_t((i / 140) * 20);
      const int16_t g = int16_t((i % 16) * 16);
      screen_2d.draw_quad(x, y, int16_t(x + 7), int16_t(y + 13), 5 + i % 6, white, font, 3, 1, 2, 0, g, 0,
                          int16_t(g + 7), 13);
    }
    screen_2d.clear_layers();
  }
  screen_2d.deinit();
  font->base = nullptr;
  texture_array.release(font);
}
BENCHMARK(BM_Renderer2DRawQuads)->Unit(benchmark::kMicrosecond);

// 7,000 quads match the 2,000 plus 5,000 of the other benchmarks. Both arrays are sized before the
// loop, so no allocation is timed.
void BM_PlainVertexFill(benchmark::State& state) {
  std::vector<Vertex24> vertices(7000 * 4);
  std::vector<uint16_t> indices(7000 * 6);
  for (auto _ : state) {
    for (int i = 0; i < 7000; ++i) {
      const float x = float((i * 37) % 1000), y = float((i * 53) % 740);
      Vertex24* v = &vertices[size_t(i) * 4];
      v[0] = Vertex24{{x, y, 0}, 0xFFFFFFFF, {0, 0}};
      v[1] = Vertex24{{x + 8, y, 0}, 0xFFFFFFFF, {1, 0}};
      v[2] = Vertex24{{x + 8, y + 14, 0}, 0xFFFFFFFF, {1, 1}};
      v[3] = Vertex24{{x, y + 14, 0}, 0xFFFFFFFF, {0, 1}};
      uint16_t* t = &indices[size_t(i) * 6];
      // The largest base is 6999 * 4 = 27996, so every index fits 16 bits.
      const uint16_t b = uint16_t((i * 4) & 0xFFFF);
      // Two triangles share the edge between corners 1 and 3: quad 1 gives 4, 7, 5 and 5, 7, 6.
      t[0] = b, t[1] = uint16_t(b + 3), t[2] = uint16_t(b + 1), t[3] = uint16_t(b + 1),
      t[4] = uint16_t(b + 3), t[5] = uint16_t(b + 2);
    }
    // Nothing reads the arrays afterwards, so this keeps the compiler from dropping the writes.
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(indices.data());
  }
}
BENCHMARK(BM_PlainVertexFill)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
