// Vertices per second through the render device's shared dynamic ring buffers when a frame is many
// small draws, against the same vertices written once into one buffer and against one plain OpenGL
// buffer upload. Runs headless on the OpenGL backend (SDL_VIDEODRIVER=offscreen).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine3d/render_device.h"
#include "flow/sys.h"
#include "game/config.h"

namespace {

constexpr int VERTICES_PER_DRAW = 6;  // two small triangles

struct Vertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};

bool ensure_device() {
  if (render_device.created) return true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  gpu_select_backend(GpuBackend::opengl);
  config.set_defaults();
  if (!render_device.create(sys.video_options())) return false;
  render_device.device->set_render_state(D3DRS_LIGHTING, 0);
  render_device.device->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
  render_device.device->set_vertex_shader(get_vertex_format(0).fvf);
  return true;
}

// Draw i's vertices: two triangles of a couple of pixels somewhere on the screen.
std::vector<Vertex> frame_vertices(int draws) {
  std::vector<Vertex> v;
  for (int i = 0; i < draws; ++i) {
    float x = float((i * 37) % 1000), y = float((i * 53) % 740);
    Vertex a{x, y, 0.5f, 1, 0xFF808080u | uint32_t(i), 0, 0}, b = a, c = a, d = a;
    b.x += 3;
    c.y += 3;
    d.x += 3;
    d.y += 3;
    for (const Vertex& q : {a, b, c, b, d, c}) v.push_back(q);
  }
  return v;
}

void finish(benchmark::State& state, int draws) {
  glFinish();
  state.SetItemsProcessed(state.iterations() * draws * VERTICES_PER_DRAW);
}

// Each draw appends its vertices to the shared ring of format 0 and draws them.
void BM_SharedRingManySmallDraws(benchmark::State& state) {
  if (!ensure_device()) return state.SkipWithError("no device");
  int draws = int(state.range(0));
  std::vector<Vertex> v = frame_vertices(draws);
  for (auto _ : state) {
    for (int i = 0; i < draws; ++i) {
      render_device.append_vertices(0, &v[size_t(i) * VERTICES_PER_DRAW], VERTICES_PER_DRAW);
      render_device.draw_primitive(D3DPT_TRIANGLELIST, 0, 2);
    }
    glFinish();
  }
  finish(state, draws);
}
BENCHMARK(BM_SharedRingManySmallDraws)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same vertices written once per frame into one device buffer, then the same draws from it.
void BM_OneDeviceBufferSameDraws(benchmark::State& state) {
  if (!ensure_device()) return state.SkipWithError("no device");
  int draws = int(state.range(0));
  std::vector<Vertex> v = frame_vertices(draws);
  GpuVertexBuffer* vb = nullptr;
  uint32_t bytes = uint32_t(v.size() * sizeof(Vertex));
  if (render_device.device->create_vertex_buffer(bytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                 get_vertex_format(0).fvf, D3DPOOL_DEFAULT, &vb) != D3D_OK)
    return state.SkipWithError("no buffer");
  for (auto _ : state) {
    uint8_t* p = nullptr;
    vb->lock(0, bytes, &p, D3DLOCK_DISCARD);
    std::memcpy(p, v.data(), bytes);
    vb->unlock();
    render_device.device->set_stream_source(0, vb, sizeof(Vertex));
    for (int i = 0; i < draws; ++i)
      render_device.device->draw_primitive(D3DPT_TRIANGLELIST, uint32_t(i * VERTICES_PER_DRAW), 2);
    glFinish();
  }
  render_device.device->set_stream_source(0, nullptr, 0);
  vb->release();
  finish(state, draws);
}
BENCHMARK(BM_OneDeviceBufferSameDraws)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// One plain OpenGL upload of the frame's vertices into one buffer.
void BM_PlainGlUpload(benchmark::State& state) {
  if (!ensure_device()) return state.SkipWithError("no device");
  int draws = int(state.range(0));
  std::vector<Vertex> v = frame_vertices(draws);
  GLuint buffer = 0;
  glCreateBuffers(1, &buffer);
  GLsizeiptr bytes = GLsizeiptr(v.size() * sizeof(Vertex));
  glNamedBufferData(buffer, bytes, nullptr, GL_STREAM_DRAW);
  for (auto _ : state) {
    glInvalidateBufferData(buffer);
    glNamedBufferSubData(buffer, 0, bytes, v.data());
    glFinish();
  }
  glDeleteBuffers(1, &buffer);
  finish(state, draws);
}
BENCHMARK(BM_PlainGlUpload)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
