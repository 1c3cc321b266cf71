// A frame of 1,000 meshes of 100 lit, textured triangles each: drawn through Plane::render (static
// buffers, the render device's state cache, per-mesh world transforms) against the same triangles
// drawn by plain OpenGL (one program with a directional light and a texture, one vertex array per
// mesh, one uniform and one draw call per mesh). Runs headless (SDL_VIDEODRIVER=offscreen). The
// vector-math library is taken from TESS_BIN_DIR, else from the folder above this program.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/frame_bench.h"
#include "bench/plain_gl.h"
#include "bench/ratio_reporter.h"
#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "engine3d/texture_2d.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/v3d_lib.h"
#include "game/config.h"
#include "models/plane.h"

namespace {

constexpr int MESHES = 1000;
constexpr int QUADS = 50;  // 100 triangles per mesh
constexpr int VERTICES = (QUADS + 1) * 2;

struct BenchScene {
  std::vector<std::unique_ptr<Plane>> planes;
  std::vector<Vertex36> vertices;  // one mesh, in model space
  std::vector<uint16_t> indices;
  std::vector<D3DVECTOR> offsets;  // where each mesh stands
  Texture* texture = nullptr;
  Camera camera;  // at the origin, looking down +x at the grid of meshes
};

BenchScene* scene = nullptr;

std::string v3d_folder() {
  if (const char* dir = std::getenv("TESS_BIN_DIR")) return std::string(dir) + "/";
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string exe(path, n > 0 ? size_t(n) : 0);
  exe = exe.substr(0, exe.rfind('/'));
  return exe.substr(0, exe.rfind('/')) + "/";
}

bool ensure_scene() {
  if (scene) return true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (!v3d_lib.open(v3d_folder())) return false;
  gpu_select_backend(GpuBackend::opengl);
  config.set_defaults();
  if (!render_device.create(sys.video_options())) return false;
  scene = new BenchScene();
  scene->camera.init();
  scene->camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
  CameraView view;
  view.distance = 0.0f;
  scene->camera.set_view(view);
  scene->camera.update_projection();
  // A 64 x 64 checker texture.
  auto* t = static_cast<Texture2D*>(texture_array.new_texture_2d());
  t->create(64, 64, 1, format_to_code(D3DFMT_A8R8G8B8));
  GpuLockedRect r;
  t->texture->lock_rect(0, &r, nullptr, 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch)[x] =
          ((x / 8 + y / 8) % 2) ? 0xFFC03020 : 0xFFF0D890;
  t->texture->unlock_rect(0);
  scene->texture = t;
  // One mesh: a strip of quads facing the camera, 2 units wide.
  for (int i = 0; i <= QUADS; ++i) {
    const float y = 1.0f - 2.0f * float(i) / QUADS;
    for (int k = 0; k < 2; ++k)
      scene->vertices.push_back(
          Vertex36{{0, y, k ? -0.5f : 0.5f}, {-1, 0, 0}, 0xFFFFFFFF, {float(i) / QUADS, float(k)}});
  }
  for (int i = 0; i < QUADS; ++i) {
    const uint16_t a = uint16_t(2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
    for (uint16_t v : {a, b, c, c, b, d}) scene->indices.push_back(v);
  }
  for (int m = 0; m < MESHES; ++m) {
    const D3DVECTOR at{60.0f, float(m % 40) * 2.2f - 44.0f, float(m / 40) * 1.4f - 17.5f};
    scene->offsets.push_back(at);
    auto p = std::make_unique<Plane>(1, 0);
    p->init(VERTICES, QUADS * 2, 1, 1);
    std::memcpy(p->get_vertices(nullptr), scene->vertices.data(), scene->vertices.size() * sizeof(Vertex36));
    for (int t2 = 0; t2 < QUADS * 2; ++t2)
      p->set_triangle(t2, 0, scene->indices[size_t(t2) * 3], scene->indices[size_t(t2) * 3 + 1],
                      scene->indices[size_t(t2) * 3 + 2]);
    p->material(0).set_texture(0, t);
    p->material(0).set_diffuse(0xFFFFFFFF);
    matrix_translation(p->get_frame(0)->local, at);
    p->get_frame(0)->invalidate();
    p->mark_changed(Plane::CHANGE_ALL);
    scene->planes.push_back(std::move(p));
  }
  return true;
}

// The pixels of the frame in the bound target, as counters: both paths must draw the same.
void count_lit_pixels(benchmark::State& state) {
  report_frame_pixels(state, read_frame_pixels(1024, 768));
}

void light_up() {
  GpuDevice* device = render_device.device;
  GpuLight light;
  light.type = D3DLIGHT_DIRECTIONAL;
  light.diffuse = {1, 1, 1, 1};
  light.direction = {1, 0, 0};
  device->set_light(0, &light);
  device->light_enable(0, 1);
  GpuMatrix v, p;
  std::memcpy(v.m, scene->camera.get_d3d_view_matrix().m, 64);
  std::memcpy(p.m, scene->camera.get_d3d_projection_matrix().m, 64);
  device->set_transform(D3DTS_VIEW, &v);
  device->set_transform(D3DTS_PROJECTION, &p);
}

void BM_MeshesThroughPlane(benchmark::State& state) {
  if (!ensure_scene()) return state.SkipWithError("no device");
  light_up();
  GpuDevice* device = render_device.device;
  for (int round = 0; round < 3; ++round) {  // warm-up: buffers, programs, the driver's variants
    for (auto& p : scene->planes) p->render(scene->camera, 1, 0);
    glFinish();
  }
  for (auto _ : state) {
    device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    for (auto& p : scene->planes) p->render(scene->camera, 1, 0);
    glFinish();
  }
  count_lit_pixels(state);
  state.SetItemsProcessed(state.iterations() * MESHES * QUADS * 2);
  state.counters["triangles"] =
      benchmark::Counter(double(MESHES * QUADS * 2), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MeshesThroughPlane)->Unit(benchmark::kMillisecond)->UseRealTime();

// The split: the same static buffers drawn by calling the render device directly, the states set
// once by a first Plane draw. What this costs over plain OpenGL is the device's; what Plane costs
// over this is the mesh drawing's own.
void BM_MeshesThroughDevice(benchmark::State& state) {
  if (!ensure_scene()) return state.SkipWithError("no device");
  light_up();
  GpuDevice* device = render_device.device;
  scene->planes[0]->render(scene->camera, 1, 0);
  for (auto& p : scene->planes) p->update_buffers();
  std::vector<GpuMatrix> worlds;
  for (auto& p : scene->planes) {
    GpuMatrix w;
    std::memcpy(w.m, p->get_frame(0)->get_world_matrix()->m, 64);
    worlds.push_back(w);
  }
  auto draw_frame = [&] {
    device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    for (size_t k = 0; k < scene->planes.size(); ++k) {
      const Plane& p = *scene->planes[k];
      device->set_transform(D3DTS_WORLD, &worlds[k]);
      device->set_stream_source(0, p.vertex_buffer, sizeof(Vertex36));
      device->set_indices(p.index_buffer, 0);
      device->draw_indexed_primitive(D3DPT_TRIANGLELIST, 0, VERTICES, 0, QUADS * 2);
    }
    glFinish();
  };
  for (int round = 0; round < 3; ++round) draw_frame();  // warm-up
  for (auto _ : state) draw_frame();
  count_lit_pixels(state);
  state.SetItemsProcessed(state.iterations() * MESHES * QUADS * 2);
  state.counters["triangles"] =
      benchmark::Counter(double(MESHES * QUADS * 2), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MeshesThroughDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

const char* const vertex_source = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 colour;
layout(location = 3) in vec2 uv;
uniform mat4 view_projection;
uniform vec3 offset;
uniform vec3 light;
out vec4 lit;
out vec2 tex;
void main() {
  gl_Position = view_projection * vec4(position + offset, 1.0);
  lit = colour.bgra * max(dot(normal, -light), 0.0);
  tex = uv;
})";

const char* const fragment_source = R"(#version 450 core
in vec4 lit;
in vec2 tex;
uniform sampler2D image;
layout(location = 0) out vec4 result;
void main() { result = lit * texture(image, tex); })";

// Plain OpenGL in a context of its own (the device keeps a cache of its context's state), drawing into
// a 1024 x 768 target with depth and stencil as the device's back buffer: one program, one vertex
// array per mesh, one uniform and one draw call per mesh.
struct PlainScene {
  PlainGl gl;
  GLuint program = 0, texture = 0;
  std::vector<GLuint> arrays, buffers;
  GLint offset = -1;
  bool ok = false;

  PlainScene() {
    SDL_GLContext device_context = SDL_GL_GetCurrentContext();
    SDL_Window* device_window = SDL_GL_GetCurrentWindow();
    if (!gl.open()) return;
    program = PlainGl::link(vertex_source, fragment_source);
    if (!program) return;
    arrays.resize(MESHES);
    buffers.resize(MESHES * 2);
    glCreateVertexArrays(MESHES, arrays.data());
    glCreateBuffers(MESHES * 2, buffers.data());
    for (int m = 0; m < MESHES; ++m) {
      const GLuint vb = buffers[size_t(m) * 2], ib = buffers[size_t(m) * 2 + 1];
      glNamedBufferStorage(vb, GLsizeiptr(scene->vertices.size() * sizeof(Vertex36)), scene->vertices.data(),
                           0);
      glNamedBufferStorage(ib, GLsizeiptr(scene->indices.size() * 2), scene->indices.data(), 0);
      const GLuint a = arrays[size_t(m)];
      glVertexArrayVertexBuffer(a, 0, vb, 0, sizeof(Vertex36));
      glVertexArrayElementBuffer(a, ib);
      glVertexArrayAttribFormat(a, 0, 3, GL_FLOAT, GL_FALSE, 0);
      glVertexArrayAttribFormat(a, 1, 3, GL_FLOAT, GL_FALSE, 12);
      glVertexArrayAttribFormat(a, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24);
      glVertexArrayAttribFormat(a, 3, 2, GL_FLOAT, GL_FALSE, 28);
      for (GLuint k = 0; k < 4; ++k) {
        glVertexArrayAttribBinding(a, k, 0);
        glEnableVertexArrayAttrib(a, k);
      }
    }
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, 64, 64);
    std::vector<uint32_t> texels(64 * 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        texels[size_t(y) * 64 + size_t(x)] = ((x / 8 + y / 8) % 2) ? 0xFF2030C0 : 0xFF90D8F0;
    glTextureSubImage2D(texture, 0, 0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.bind_target(1024, 768);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearColor(0, 0, 0, 1);
    glUseProgram(program);
    // view x projection as OpenGL wants it: the row-vector product read column by column (its
    // transpose), depth 0..1 moved to -1..1.
    D3DMATRIX vp;
    matrix_multiply(vp, scene->camera.get_d3d_view_matrix(), scene->camera.get_d3d_projection_matrix());
    float m[16];
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) m[c * 4 + r] = vp.m[c][r];
    for (int c = 0; c < 4; ++c) m[c * 4 + 2] = 2.0f * m[c * 4 + 2] - m[c * 4 + 3];
    glUniformMatrix4fv(glGetUniformLocation(program, "view_projection"), 1, GL_FALSE, m);
    glUniform3f(glGetUniformLocation(program, "light"), 1, 0, 0);
    glUniform1i(glGetUniformLocation(program, "image"), 0);
    glBindTextureUnit(0, texture);
    offset = glGetUniformLocation(program, "offset");
    ok = glGetError() == GL_NO_ERROR;
    SDL_GL_MakeCurrent(device_window, device_context);
  }

  void draw_frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int k = 0; k < MESHES; ++k) {
      const D3DVECTOR& at = scene->offsets[size_t(k)];
      glUniform3f(offset, at.x, at.y, at.z);
      glBindVertexArray(arrays[size_t(k)]);
      glDrawElements(GL_TRIANGLES, QUADS * 6, GL_UNSIGNED_SHORT, nullptr);
    }
    glFinish();
  }
};

// The same meshes through plain OpenGL.
void BM_MeshesThroughPlainGl(benchmark::State& state) {
  if (!ensure_scene()) return state.SkipWithError("no device");
  static PlainScene plain;
  if (!plain.ok) return state.SkipWithError("no plain OpenGL context");
  SDL_GLContext device_context = SDL_GL_GetCurrentContext();
  SDL_Window* device_window = SDL_GL_GetCurrentWindow();
  plain.gl.make_current();
  for (int round = 0; round < 3; ++round) plain.draw_frame();  // warm-up: the driver's variants
  for (auto _ : state) plain.draw_frame();
  count_lit_pixels(state);
  SDL_GL_MakeCurrent(device_window, device_context);
  state.SetItemsProcessed(state.iterations() * MESHES * QUADS * 2);
  state.counters["triangles"] =
      benchmark::Counter(double(MESHES * QUADS * 2), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MeshesThroughPlainGl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The layers' services are connected as the program connects them.
  wire_services();
  std::vector<char*> args = bench_arguments(argc, argv, 9);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("plane", "BM_MeshesThroughPlainGl", "BM_MeshesThroughPlane");
  reporter.print_ratio("device", "BM_MeshesThroughPlainGl", "BM_MeshesThroughDevice");
  bool same = reporter.same_pixels("plane", "BM_MeshesThroughPlainGl", "BM_MeshesThroughPlane", 0.02, 2.0);
  same =
      reporter.same_pixels("device", "BM_MeshesThroughPlainGl", "BM_MeshesThroughDevice", 0.02, 2.0) && same;
  benchmark::Shutdown();
  return same ? 0 : 1;
}
