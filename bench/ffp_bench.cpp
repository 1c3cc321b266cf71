// Draws per second through the OpenGL device's fixed-function pipeline: with no state change, with
// a value-only change before each draw (uniforms only), and alternating between two combiner setups
// whose programs are both cached. Runs headless (SDL_VIDEODRIVER=offscreen).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_gl.h"

namespace {

// The field order is the one the vertex format code prescribes: position, normal, diffuse colour,
// texture coordinates. The size is 24 + 4 + 8 = 36 bytes, which is also the stride.
struct LitVertex {
  float x, y, z, nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};
constexpr uint32_t kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Both are created by the first benchmark that needs them, shared by the rest and released in
// main.
GpuDirect3D* d3d = nullptr;
GpuDevice* device = nullptr;

// A small lit, textured, fogged quad with one light of each kind.
bool ensure_device() {
  if (device) return true;
  // The last argument 0 keeps a driver already chosen in the environment. The variable has to be
  // set before the device is created.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  gpu_select_backend(GpuBackend::opengl);
  d3d = gpu_create_direct3d();
  if (!d3d) return false;
  GpuPresentParams p;
  p.back_buffer_width = p.back_buffer_height = 64;
  p.back_buffer_format = D3DFMT_X8R8G8B8;
  p.back_buffer_count = 1;
  p.swap_effect = D3DSWAPEFFECT_DISCARD;
  if (d3d->create_device(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device) !=
      D3D_OK)
    return false;
  device->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
  device->set_render_state(D3DRS_FOGENABLE, 1);
  device->set_render_state(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  GpuMaterial m;
  m.diffuse = m.ambient = {1, 1, 1, 1};
  device->set_material(&m);
  for (uint32_t i = 0; i < 3; ++i) {
    GpuLight l;
    // The light types are consecutive, so i = 0, 1, 2 gives a point, a spot and a directional
    // light.
    l.type = D3DLIGHT_POINT + i;
    l.diffuse = {0.3f, 0.3f, 0.3f, 1};
    l.position = {0, 0, -2};
    l.direction = {0, 0, 1};
    l.range = 10;
    l.attenuation0 = 1;
    l.theta = 0.5f;
    l.phi = 1.0f;
    l.falloff = 1;
    device->set_light(i, &l);
    device->light_enable(i, 1);
  }
  GpuTexture* t = nullptr;
  device->create_texture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
  device->set_texture(0, t);
  // The device holds its own reference to a bound texture, so the one from creation can go; the
  // vertex buffer below is handled likewise.
  t->release();
  GpuVertexBuffer* vb = nullptr;
  device->create_vertex_buffer(4 * sizeof(LitVertex), D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vb);
  uint8_t* data = nullptr;
  vb->lock(0, 0, &data, 0);
  // The corners run top left, top right, bottom left, bottom right, so a strip of two triangles
  // covers the quad.
  const LitVertex q[4] = {{-0.1f, 0.1f, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                          {0.1f, 0.1f, 0.5f, 0, 0, -1, 0xFFFFFFFF, 1, 0},
                          {-0.1f, -0.1f, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 1},
                          {0.1f, -0.1f, 0.5f, 0, 0, -1, 0xFFFFFFFF, 1, 1}};
  std::memcpy(data, q, sizeof q);
  vb->unlock();
  device->set_stream_source(0, vb, sizeof(LitVertex));
  vb->release();
  device->set_vertex_shader(kFvf);
  return true;
}

// The hook is a plain function pointer, so the lambdas passed in cannot capture and use the global
// device.
void draw_loop(benchmark::State& state, void (*before)(uint64_t)) {
  if (!ensure_device()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  uint64_t n = 0;
  // One draw before timing builds the program for the current state, so the counter shows only
  // programs linked inside the loop.
  device->draw_primitive(D3DPT_TRIANGLESTRIP, 0, 2);
  const uint64_t built = gpu_gl_programs_built(device);
  for (auto _ : state) {
    before(n++);
    device->draw_primitive(D3DPT_TRIANGLESTRIP, 0, 2);
  }
  // This waits for the queued drawing after the timed loop has ended, so the wait is not part of
  // the measured time.
  glFinish();
  state.counters["programs_linked"] = double(gpu_gl_programs_built(device) - built);
  state.SetItemsProcessed(state.iterations());
}

void BM_DrawSameStates(benchmark::State& state) {
  draw_loop(state, [](uint64_t) {});
}

void BM_DrawValueChange(benchmark::State& state) {
  draw_loop(state,
            [](uint64_t n) { device->set_render_state(D3DRS_TEXTUREFACTOR, 0xFF000000u | uint32_t(n)); });
}

void BM_DrawAlternatingPrograms(benchmark::State& state) {
  draw_loop(state, [](uint64_t n) {
    // Even draws modulate and odd draws add, so the combiner setup changes at every draw.
    device->set_texture_stage_state(0, D3DTSS_COLOROP, n & 1 ? D3DTOP_ADD : D3DTOP_MODULATE);
  });
}

BENCHMARK(BM_DrawSameStates);
BENCHMARK(BM_DrawValueChange);
BENCHMARK(BM_DrawAlternatingPrograms);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The device is released before the object that created it; either is null if no benchmark got
  // that far.
  if (device) device->release();
  if (d3d) d3d->release();
  return 0;
}
