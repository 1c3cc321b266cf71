// Frames per second of a scene of 200 sectors and 50,000 triangles drawn through Camera::render at
// 1024 x 768 on the OpenGL backend (Mesa's software rasteriser when headless), with the time of a
// frame split into culling (the box tree and the front-to-back sort), state changes (the material
// words, lights and fog each mesh asks for) and drawing (the rest: draw calls, rasterising and the
// present). The baseline draws the same triangles from the same buffers with one state setup and no
// scene. Runs headless (SDL_VIDEODRIVER=offscreen); build a release tree for real numbers.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sector.h"
#include "engine3d/vertex_records.h"
#include "foundation/v3d_lib.h"
#include "game/config.h"
#include "flow/sys.h"
#include "platform/os/dynlib.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int GRID_X = 20, GRID_Y = 10;  // 200 sectors
constexpr float SECTOR = 400.0f;
constexpr int TRIANGLES_PER_SECTOR = 250;  // 50,000 in all

double state_seconds = 0;  // state changes of the meshes, summed over a frame

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// A sector's static mesh: a terrain patch and a block, lit, in managed vertex and index buffers.
class BenchMesh : public SceneMesh {
 public:
  BenchMesh(float x0, float y0, uint32_t colour) {
    std::vector<Vertex36> v;
    std::vector<uint16_t> idx;
    // 11 x 11 cells of terrain (242 triangles) with a gentle wave.
    const int n = 11;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const float x = x0 + SECTOR * i / n, y = y0 + SECTOR * j / n;
        const float z = 20.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f);
        v.push_back({{x, y, z}, {0, 0, 1}, colour, {float(i), float(j)}});
      }
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                       d = uint16_t(c + 1);
        idx.insert(idx.end(), {a, b, d, a, d, c});
      }
    // A block of four walls (8 triangles).
    const float cx = x0 + SECTOR / 2, cy = y0 + SECTOR / 2, h = 120, r = 40;
    const D3DVECTOR corners[4] = {
        {cx - r, cy - r, 0}, {cx + r, cy - r, 0}, {cx + r, cy + r, 0}, {cx - r, cy + r, 0}};
    for (int k = 0; k < 4; ++k) {
      const D3DVECTOR& p = corners[k];
      const D3DVECTOR& q = corners[(k + 1) % 4];
      D3DVECTOR nrm{q.y - p.y, p.x - q.x, 0};
      vector_normalize(nrm);
      const uint16_t base = uint16_t(v.size());
      for (const D3DVECTOR& c : {p, q, D3DVECTOR{q.x, q.y, h}, D3DVECTOR{p.x, p.y, h}})
        v.push_back({c, nrm, 0xFFC0A080u, {0, 0}});
      idx.insert(idx.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                             uint16_t(base + 3)});
    }
    vertex_count = uint32_t(v.size());
    triangles = uint32_t(idx.size() / 3);
    GpuDevice* device = render_device.device;
    device->create_vertex_buffer(uint32_t(v.size() * sizeof(Vertex36)), D3DUSAGE_WRITEONLY,
                                 get_vertex_format(1).fvf, D3DPOOL_MANAGED, &vb);
    uint8_t* data = nullptr;
    vb->lock(0, 0, &data, 0);
    std::memcpy(data, v.data(), v.size() * sizeof(Vertex36));
    vb->unlock();
    device->create_index_buffer(uint32_t(idx.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                &ib);
    ib->lock(0, 0, &data, 0);
    std::memcpy(data, idx.data(), idx.size() * 2);
    ib->unlock();
  }
  ~BenchMesh() override {
    vb->release();
    ib->release();
  }
  bool has_geometry() const override { return true; }
  Frame* get_frame() override { return &frame; }

  // The states a lit opaque mesh asks for.
  void set_states(Camera& camera) {
    const GpuMatrix identity = GpuMatrix::identity();
    GpuDevice* device = render_device.device;
    device->set_transform(D3DTS_WORLD, &identity);
    device->set_material(&material);
    render_device.want_render_mode(0);
    render_device.want_stage_mode(0);
    render_device.want_state_c(0);
    render_device.want_state_d(0);
    render_device.want_flags(camera.fog_flags());
    render_device.want_vertex_format(1);
    render_device.set_material_states(0);
    camera.apply_fog(render_device.get_fog_stage());
  }
  void draw() {
    GpuDevice* device = render_device.device;
    device->set_stream_source(0, vb, sizeof(Vertex36));
    device->set_indices(ib, 0);
    device->draw_indexed_primitive(D3DPT_TRIANGLELIST, 0, vertex_count, 0, triangles);
  }
  void render(Camera& camera, int type, int) override {
    if (type != 1) return;
    const Clock::time_point t = Clock::now();
    set_states(camera);
    state_seconds += seconds_since(t);
    draw();
  }

  GpuVertexBuffer* vb = nullptr;
  GpuIndexBuffer* ib = nullptr;
  uint32_t vertex_count = 0, triangles = 0;
  Frame frame;
  GpuMaterial material{{1, 1, 1, 1}, {0.8f, 0.8f, 0.8f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
};

Scene* scene = nullptr;
Camera* camera = nullptr;
std::vector<BenchMesh*> meshes;

bool ensure_scene() {
  if (scene) return true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // The vector-math library from TESS_BIN_DIR, else from the folder above this program's.
  const char* bin = std::getenv("TESS_BIN_DIR");
  const std::string folder = bin ? std::string(bin) + "/" : executable_folder() + "../";
  if (!v3d_lib.is_loaded() && !v3d_lib.open(folder)) return false;
  gpu_select_backend(GpuBackend::opengl);
  config.set_defaults();
  sys.fast_present = 1;
  if (!render_device.create(sys.video_options())) return false;
  scene = new Scene();
  for (int y = 0; y < GRID_Y; ++y)
    for (int x = 0; x < GRID_X; ++x) {
      SceneSector* s = scene->add_sector();
      BBox b;
      b.min = {x * SECTOR, y * SECTOR, -30};
      b.max = {x * SECTOR + SECTOR, y * SECTOR + SECTOR, 150};
      s->init(b);
      auto* m =
          new BenchMesh(x * SECTOR, y * SECTOR,
                        0xFF000000u | uint32_t(0x60 + 8 * x) << 16 | uint32_t(0x90 + 6 * y) << 8 | 0x60u);
      s->set_mesh(m);
      meshes.push_back(m);
      // Every fourth sector has a light of its own.
      if ((x + y) % 4 == 0) {
        Light* l = s->add_light();
        l->init(Light::POINT);
        l->position = {x * SECTOR + SECTOR / 2, y * SECTOR + SECTOR / 2, 200};
        l->colour = Colour(255, 200, 120, 255);
        l->range = 600;
        l->attenuation[0] = 1;
        l->attenuation[1] = 0.002f;
        l->invalidate();
      }
    }
  Light* ambient = scene->add_light();
  ambient->init(Light::AMBIENT);
  ambient->colour = Colour(60, 60, 60, 255);
  Light* sun = scene->add_light();
  sun->init(Light::DIRECTIONAL);
  sun->heading = 0.5f;
  sun->pitch = 0.8f;
  sun->invalidate();
  camera = new Camera();
  camera->init();
  camera->set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
  camera->set_scene(scene);
  camera->set_fog_colour(170, 180, 200, 255);
  camera->set_fog_range(2000, 7000);
  camera->set_fog_mode(2);
  camera->set_fog_enabled(1);
  return true;
}

// Argument 1: freed memory stays with the process. Mesa's software rasteriser allocates and frees
// large blocks on every draw; with the C library's default trimming and mapping thresholds each
// frame then faults those pages in again. Argument 0 keeps the defaults.
void choose_heap(benchmark::State& state) {
  const bool keep = state.range(0) != 0;
  mallopt(M_TRIM_THRESHOLD, keep ? 256 << 20 : 128 << 10);
  mallopt(M_MMAP_THRESHOLD, keep ? 256 << 20 : 128 << 10);
  mallopt(M_TOP_PAD, keep ? 64 << 20 : 0);
}

// The camera circles above the middle of the grid, looking down across it: twelve views 30
// degrees apart, in turn.
void place_camera(uint64_t frame) {
  CameraView v;
  v.target = {GRID_X * SECTOR / 2, GRID_Y * SECTOR / 2, 0};
  v.heading = float(frame % 12) * 30.0f * 0.0174533f;
  v.pitch = 0.5f;
  v.distance = 3500;
  camera->set_view(v);
}

void finish_frame() {
  render_device.present();
  glFinish();
}

// A few frames first, so that the device's programs for every state the scene uses are built.
void warm_up() {
  static bool done = false;
  if (done) return;
  done = true;
  for (uint64_t f = 0; f < 12; ++f) {
    place_camera(f);
    camera->render();
    finish_frame();
  }
}

// Culling alone: the box tree's visible sectors sorted front to back, as Scene::render finds them.
double cull(uint64_t frame, int& visible) {
  place_camera(frame);
  camera->update_projection();
  const Clock::time_point t = Clock::now();
  int n = 0;
  SceneSector* const* list = scene->visible_sectors(*camera, n);
  std::vector<SceneSector*> sorted(list, list + n);
  D3DVECTOR forward;
  matrix_get_z_axis(forward, camera->get_world_matrix());
  D3DXPLANE plane;
  plane_from_point_normal(plane, camera->eye_position(), forward);
  Scene::sort_sectors_by_plane(sorted.data(), n, plane);
  visible = n;
  return seconds_since(t);
}

void BM_SceneFrame(benchmark::State& state) {
  if (!ensure_scene()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  choose_heap(state);
  warm_up();
  uint64_t frame = 0;
  double cull_total = 0, state_total = 0, frame_total = 0, visible_total = 0, triangles_total = 0;
  for (auto _ : state) {
    int visible = 0;
    cull_total += cull(frame, visible);
    visible_total += visible;
    state_seconds = 0;
    const uint32_t before = render_device.frame_counters[0];
    const Clock::time_point t = Clock::now();
    camera->render();
    finish_frame();
    frame_total += seconds_since(t);
    state_total += state_seconds;
    triangles_total += render_device.frame_counters[0] - before;
    ++frame;
  }
  const double n = double(state.iterations());
  state.counters["fps"] = n / frame_total;
  state.counters["cull_ms"] = cull_total / n * 1000;
  state.counters["state_ms"] = state_total / n * 1000;
  state.counters["draw_ms"] = (frame_total - cull_total - state_total) / n * 1000;
  state.counters["sectors_drawn"] = visible_total / n;
  state.counters["triangles"] = double(TRIANGLES_PER_SECTOR) * visible_total / n;
  (void)triangles_total;
}

// The baseline: the same triangles of every sector, one state setup, no scene.
void BM_PlainDrawBaseline(benchmark::State& state) {
  if (!ensure_scene()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  choose_heap(state);
  warm_up();
  uint64_t frame = 0;
  double frame_total = 0;
  for (auto _ : state) {
    place_camera(frame++);
    const Clock::time_point t = Clock::now();
    camera->update_projection();
    GpuDevice* device = render_device.device;
    const GpuMatrix view = [] {
      GpuMatrix g;
      const D3DMATRIX& m = camera->get_d3d_view_matrix();
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) g.m[r][c] = m.m[r][c];
      return g;
    }();
    const GpuMatrix projection = [] {
      GpuMatrix g;
      const D3DMATRIX& m = camera->get_d3d_projection_matrix();
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) g.m[r][c] = m.m[r][c];
      return g;
    }();
    device->set_transform(D3DTS_VIEW, &view);
    device->set_transform(D3DTS_PROJECTION, &projection);
    device->set_viewport(&camera->viewport);
    device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    device->begin_scene();
    meshes[0]->set_states(*camera);
    for (BenchMesh* m : meshes) m->draw();
    device->end_scene();
    finish_frame();
    frame_total += seconds_since(t);
  }
  state.counters["fps"] = double(state.iterations()) / frame_total;
  state.counters["triangles"] = double(TRIANGLES_PER_SECTOR) * double(meshes.size());
}

// The default heap first: once freed memory is kept it stays with the process.
BENCHMARK(BM_SceneFrame)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PlainDrawBaseline)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SceneFrame)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PlainDrawBaseline)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (scene) {
    scene->free_all();
    delete scene;
    delete camera;
  }
  render_device.release();
  return 0;
}
