// Draws per second through the render-state cache on the OpenGL backend when the material words
// change between draws: the same words again, two render and stage modes in turn, only the tint
// colour, and, for comparison, every word applied again before each draw. Each draw is a small
// textured quad, so the cost is the state handling. Runs headless (SDL_VIDEODRIVER=offscreen).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "engine3d/render_device.h"
#include "flow/sys.h"
#include "game/config.h"

namespace {

constexpr int DRAWS = 500;

struct Vertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};

GpuTexture* texture = nullptr;

bool ensure_device() {
  if (render_device.created) return true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  gpu_select_backend(GpuBackend::opengl);
  config.set_defaults();
  if (!render_device.create(sys.video_options())) return false;
  if (render_device.device->create_texture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture) == D3D_OK)
    for (uint32_t s = 0; s < 4; ++s) render_device.device->set_texture(s, texture);
  render_device.want_state_d(0x002);
  return true;
}

std::vector<Vertex> quads() {
  std::vector<Vertex> v;
  for (int i = 0; i < DRAWS; ++i) {
    float x = float((i * 37) % 1000), y = float((i * 53) % 740);
    Vertex a{x, y, 0.5f, 1, 0xC0808080u, 0, 0}, b{x + 4, y, 0.5f, 1, 0xC0808080u, 1, 0},
        c{x, y + 4, 0.5f, 1, 0xC0808080u, 0, 1}, d{x + 4, y + 4, 0.5f, 1, 0xC0808080u, 1, 1};
    for (const Vertex& q : {a, b, c, b, d, c}) v.push_back(q);
  }
  return v;
}

struct Words {
  uint32_t render_mode, stage_mode, flags;
  Colour factor;
};

void draw(const Vertex* v, const Words& w) {
  render_device.want_render_mode(w.render_mode);
  render_device.want_stage_mode(w.stage_mode);
  render_device.want_flags(w.flags);
  render_device.want_texture_factor(w.factor);
  render_device.append_vertices(0, v, 6);
  render_device.set_material_states(0);
  render_device.draw_primitive(D3DPT_TRIANGLELIST, 0, 2);
}

// Draws with words a and b in turn; `force` makes the cache apply every word again each time.
void run(benchmark::State& state, const Words& a, const Words& b, bool force) {
  if (!ensure_device()) return state.SkipWithError("no device");
  std::vector<Vertex> v = quads();
  for (auto _ : state) {
    for (int i = 0; i < DRAWS; ++i) {
      if (force) {
        render_device.applied_render_mode = 242;
        render_device.applied_stage_mode = 0x2000002;
        render_device.applied_filter_mode = 4;
        render_device.applied_cull_word = 0xFFFFFFFF;
        render_device.applied_format = 255;
        render_device.dirty = 1;
      }
      draw(&v[size_t(i) * 6], (i & 1) ? b : a);
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * DRAWS);
}

const Words LAYER{3, 1, 0, Colour(255, 255, 255, 255)};
const Words DETAIL{6, 5, 0, Colour(255, 255, 255, 255)};

void BM_SameWordsAgain(benchmark::State& state) {
  run(state, LAYER, LAYER, false);
}
BENCHMARK(BM_SameWordsAgain)->Unit(benchmark::kMicrosecond);

void BM_TwoModesInTurn(benchmark::State& state) {
  run(state, LAYER, DETAIL, false);
}
BENCHMARK(BM_TwoModesInTurn)->Unit(benchmark::kMicrosecond);

// The two halves of the pair above: only the render mode, only the stage mode.
void BM_TwoRenderModesInTurn(benchmark::State& state) {
  run(state, LAYER, Words{6, 1, 0, LAYER.factor}, false);
}
BENCHMARK(BM_TwoRenderModesInTurn)->Unit(benchmark::kMicrosecond);

void BM_TwoStageModesInTurn(benchmark::State& state) {
  run(state, LAYER, Words{3, 5, 0, LAYER.factor}, false);
}
BENCHMARK(BM_TwoStageModesInTurn)->Unit(benchmark::kMicrosecond);

void BM_OnlyTheTintChanges(benchmark::State& state) {
  run(state, Words{3, 1, 0x80, Colour(255, 128, 64, 255)}, Words{3, 1, 0x80, Colour(64, 128, 255, 255)},
      false);
}
BENCHMARK(BM_OnlyTheTintChanges)->Unit(benchmark::kMicrosecond);

void BM_EveryWordAppliedEachDraw(benchmark::State& state) {
  run(state, LAYER, LAYER, true);
}
BENCHMARK(BM_EveryWordAppliedEachDraw)->Unit(benchmark::kMicrosecond);

// A linked vertex shader (the sky's scattering) and the fixed-function path in turn; the shader
// comes from the cache after its first use. Needs the fragment files of the data folder
// (TESS_DATA_DIR, or the current folder).
void BM_ShaderAndFixedFunctionInTurn(benchmark::State& state) {
  if (const char* data = std::getenv("TESS_DATA_DIR")) {
    if (chdir(data) != 0) return state.SkipWithError("cannot enter TESS_DATA_DIR");
  }
  if (!ensure_device()) return state.SkipWithError("no device");
  const Words sky{2, 15, 0x40, Colour(255, 255, 255, 255)}, plain{2, 15, 0, Colour(255, 255, 255, 255)};
  std::vector<Vertex> v = quads();
  draw(&v[0], sky);
  if (!render_device.shader_active) return state.SkipWithError("no shader linked: run in the data folder");
  run(state, sky, plain, false);
}
BENCHMARK(BM_ShaderAndFixedFunctionInTurn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
