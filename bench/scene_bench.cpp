// Frames per second of a scene of 200 sectors and 50,000 triangles drawn through Camera::render at
// 1024 x 768 on the OpenGL backend (Mesa's software rasteriser when headless), with the time of a
// frame split into culling (the box tree and the front-to-back sort), state changes (the material
// words, lights and fog each mesh asks for) and drawing (the rest: draw calls, rasterising and the
// present). The baseline is plain OpenGL in a context and target of its own drawing the sectors the
// scene draws, in the same order, with the same lights and fog: both sides count the sectors and
// triangles they draw and the pixels they light, and the program fails when the pictures differ.
// Repetitions are interleaved; the heap is the program's (named in the context). Runs headless
// (SDL_VIDEODRIVER=offscreen); build a release tree for real numbers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/frame_bench.h"
#include "bench/plain_gl.h"
#include "bench/ratio_reporter.h"
#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sector.h"
#include "engine3d/vertex_records.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/v3d_lib.h"
#include "game/config.h"
#include "platform/os/dynlib.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int GRID_X = 20, GRID_Y = 10;  // 200 sectors
constexpr float SECTOR = 400.0f;
constexpr int WIDTH = 1024, HEIGHT = 768;
constexpr int VIEWS = 12;                  // the camera's views, in turn
constexpr int WARM_UP_FRAMES = VIEWS;      // before each run, on both sides
constexpr int FRAMES_PER_RUN = 3 * VIEWS;  // every view as often on both sides

// Linear fog by distance from the eye.
constexpr int FOG_COLOUR[3] = {170, 180, 200};
constexpr float FOG_START = 2000, FOG_END = 7000;

double state_seconds = 0;      // state changes of the meshes, summed over a frame
uint64_t triangles_drawn = 0;  // triangles sent to the device by the meshes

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
    vertices = v;
    indices = idx;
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
    triangles_drawn += triangles;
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
  std::vector<Vertex36> vertices;  // kept for the plain baseline's own buffers
  std::vector<uint16_t> indices;
  Frame frame;
  GpuMaterial material{{1, 1, 1, 1}, {0.8f, 0.8f, 0.8f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
};

// A sector and what the baseline needs of it: its mesh and its own light (null for most).
struct BenchSector {
  BenchMesh* mesh = nullptr;
  Light* light = nullptr;
};

Scene* scene = nullptr;
Camera* camera = nullptr;
Light* ambient_light = nullptr;
Light* sun_light = nullptr;
std::vector<BenchSector> sectors;
std::map<const SceneSector*, int> sector_index;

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
      sector_index[s] = int(sectors.size());
      sectors.push_back({m, nullptr});
      // Every fourth sector has a light of its own.
      if ((x + y) % 4 == 0) {
        Light* l = s->add_light();
        sectors.back().light = l;
        l->init(Light::POINT);
        l->position = {x * SECTOR + SECTOR / 2, y * SECTOR + SECTOR / 2, 200};
        l->colour = Colour(255, 200, 120, 255);
        l->range = 600;
        l->attenuation[0] = 1;
        l->attenuation[1] = 0.002f;
        l->invalidate();
      }
    }
  ambient_light = scene->add_light();
  ambient_light->init(Light::AMBIENT);
  ambient_light->colour = Colour(60, 60, 60, 255);
  sun_light = scene->add_light();
  sun_light->init(Light::DIRECTIONAL);
  sun_light->heading = 0.5f;
  sun_light->pitch = 0.8f;
  sun_light->invalidate();
  camera = new Camera();
  camera->init();
  camera->set_viewport(nullptr, nullptr, 0, 0, WIDTH - 1, HEIGHT - 1);
  camera->set_scene(scene);
  camera->set_fog_colour(FOG_COLOUR[0], FOG_COLOUR[1], FOG_COLOUR[2], 255);
  camera->set_fog_range(FOG_START, FOG_END);
  camera->set_fog_mode(2);
  camera->set_fog_enabled(1);
  return true;
}

// The camera circles above the middle of the grid, looking down across it: twelve views 30
// degrees apart, in turn.
void place_camera(uint64_t frame) {
  CameraView v;
  v.target = {GRID_X * SECTOR / 2, GRID_Y * SECTOR / 2, 0};
  v.heading = float(frame % VIEWS) * 30.0f * 0.0174533f;
  v.pitch = 0.5f;
  v.distance = 3500;
  camera->set_view(v);
}

// The visible sectors of the box tree sorted front to back, as Scene::render finds them.
std::vector<SceneSector*> visible_sectors() {
  int n = 0;
  SceneSector* const* list = scene->visible_sectors(*camera, n);
  std::vector<SceneSector*> sorted(list, list + n);
  D3DVECTOR forward;
  matrix_get_z_axis(forward, camera->get_world_matrix());
  D3DXPLANE plane;
  plane_from_point_normal(plane, camera->eye_position(), forward);
  Scene::sort_sectors_by_plane(sorted.data(), n, plane);
  return sorted;
}

void finish_frame() {
  render_device.present();
  glFinish();
}

// Culling alone, timed.
double cull(uint64_t frame, int& visible) {
  place_camera(frame);
  camera->update_projection();
  const Clock::time_point t = Clock::now();
  visible = int(visible_sectors().size());
  return seconds_since(t);
}

void BM_SceneFrame(benchmark::State& state) {
  if (!ensure_scene()) return state.SkipWithError("no OpenGL device");
  for (uint64_t f = 0; f < WARM_UP_FRAMES; ++f) {
    place_camera(f);
    camera->render();
    finish_frame();
  }
  uint64_t frame = 0, triangles = 0;
  double cull_total = 0, state_total = 0, frame_total = 0, visible_total = 0;
  for (auto _ : state) {
    int visible = 0;
    cull_total += cull(frame, visible);
    visible_total += visible;
    state_seconds = 0;
    const uint64_t before = triangles_drawn;
    const Clock::time_point t = Clock::now();
    camera->render();
    finish_frame();
    const double seconds = seconds_since(t);
    state.SetIterationTime(seconds);
    frame_total += seconds;
    state_total += state_seconds;
    triangles += triangles_drawn - before;
    ++frame;
  }
  report_frame_pixels(state, read_frame_pixels(WIDTH, HEIGHT));
  const double n = double(state.iterations());
  state.counters["fps"] = n / frame_total;
  state.counters["cull_ms"] = cull_total / n * 1000;
  state.counters["state_ms"] = state_total / n * 1000;
  state.counters["draw_ms"] = (frame_total - cull_total - state_total) / n * 1000;
  state.counters["sectors_drawn"] = visible_total / n;
  state.counters["triangles"] = double(triangles) / n;
}
BENCHMARK(BM_SceneFrame)->Iterations(FRAMES_PER_RUN)->UseManualTime()->Unit(benchmark::kMillisecond);

const char* const vertex_source = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 colour;
uniform mat4 view, projection;
uniform vec3 ambient;          // the ambient light times the material's ambient colour
uniform vec3 sun_direction;    // in eye space, the way the light goes
uniform vec3 sun_colour;
uniform int point_on;
uniform vec3 point_position;   // in eye space
uniform vec3 point_colour;
uniform vec4 point_falloff;    // constant, linear and quadratic attenuation, range
uniform vec2 fog_range;
out vec3 lit;
out float fog;
void main() {
  vec4 eye = view * vec4(position, 1.0);
  gl_Position = projection * eye;
  vec3 n = mat3(view) * normal;
  vec3 diffuse = sun_colour * max(dot(n, -sun_direction), 0.0);
  if (point_on != 0) {
    vec3 to_light = point_position - eye.xyz;
    float d = length(to_light);
    float k = d > point_falloff.w ? 0.0 :
        1.0 / (point_falloff.x + point_falloff.y * d + point_falloff.z * d * d);
    diffuse += k * max(dot(n, to_light / d), 0.0) * point_colour;
  }
  lit = clamp(ambient + colour.bgr * diffuse, 0.0, 1.0);
  fog = (fog_range.y - length(eye.xyz)) / (fog_range.y - fog_range.x);
})";

const char* const fragment_source = R"(#version 450 core
in vec3 lit;
in float fog;
uniform vec3 fog_colour;
layout(location = 0) out vec4 result;
void main() { result = vec4(mix(fog_colour, lit, clamp(fog, 0.0, 1.0)), 1.0); })";

// A view of the camera as the baseline needs it: the matrices and the sectors the scene draws.
struct PlainView {
  float view[16], projection[16];
  std::vector<int> sectors;
};

// Plain OpenGL in a context of its own, drawing into a 1024 x 768 target with depth and stencil as
// the device's back buffer: one program, one vertex array per sector, the point light's uniforms
// and one draw call per sector.
struct PlainScene {
  PlainGl gl;
  GLuint program = 0;
  std::vector<GLuint> arrays, buffers;
  std::vector<PlainView> views;
  GLint view = -1, projection = -1, sun_direction = -1, point_on = -1, point_position = -1, point_colour = -1,
        point_falloff = -1;
  bool ok = false;

  PlainScene() {
    SDL_GLContext device_context = SDL_GL_GetCurrentContext();
    SDL_Window* device_window = SDL_GL_GetCurrentWindow();
    for (int v = 0; v < VIEWS; ++v) views.push_back(view_of(v));
    if (!gl.open()) return;
    program = PlainGl::link(vertex_source, fragment_source);
    if (!program) return;
    const size_t n = sectors.size();
    arrays.resize(n);
    buffers.resize(n * 2);
    glCreateVertexArrays(GLsizei(n), arrays.data());
    glCreateBuffers(GLsizei(n * 2), buffers.data());
    for (size_t k = 0; k < n; ++k) {
      const BenchMesh& m = *sectors[k].mesh;
      const GLuint vb = buffers[k * 2], ib = buffers[k * 2 + 1];
      glNamedBufferStorage(vb, GLsizeiptr(m.vertices.size() * sizeof(Vertex36)), m.vertices.data(), 0);
      glNamedBufferStorage(ib, GLsizeiptr(m.indices.size() * 2), m.indices.data(), 0);
      const GLuint a = arrays[k];
      glVertexArrayVertexBuffer(a, 0, vb, 0, sizeof(Vertex36));
      glVertexArrayElementBuffer(a, ib);
      glVertexArrayAttribFormat(a, 0, 3, GL_FLOAT, GL_FALSE, 0);
      glVertexArrayAttribFormat(a, 1, 3, GL_FLOAT, GL_FALSE, 12);
      glVertexArrayAttribFormat(a, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24);
      for (GLuint i = 0; i < 3; ++i) {
        glVertexArrayAttribBinding(a, i, 0);
        glEnableVertexArrayAttrib(a, i);
      }
    }
    gl.begin_device_state(WIDTH, HEIGHT, program);
    view = glGetUniformLocation(program, "view");
    projection = glGetUniformLocation(program, "projection");
    sun_direction = glGetUniformLocation(program, "sun_direction");
    point_on = glGetUniformLocation(program, "point_on");
    point_position = glGetUniformLocation(program, "point_position");
    point_colour = glGetUniformLocation(program, "point_colour");
    point_falloff = glGetUniformLocation(program, "point_falloff");
    // The mesh's ambient colour lit by the ambient light; the sun's colour.
    const GpuColourValue& a = ambient_light->record().ambient;
    const GpuColourValue& m = sectors[0].mesh->material.ambient;
    glUniform3f(glGetUniformLocation(program, "ambient"), a.r * m.r, a.g * m.g, a.b * m.b);
    const GpuColourValue& sun = sun_light->record().diffuse;
    glUniform3f(glGetUniformLocation(program, "sun_colour"), sun.r, sun.g, sun.b);
    glUniform3f(glGetUniformLocation(program, "fog_colour"), FOG_COLOUR[0] / 255.0f, FOG_COLOUR[1] / 255.0f,
                FOG_COLOUR[2] / 255.0f);
    glUniform2f(glGetUniformLocation(program, "fog_range"), FOG_START, FOG_END);
    ok = glGetError() == GL_NO_ERROR;
    SDL_GL_MakeCurrent(device_window, device_context);
  }

  // The camera's matrices for view `v` as OpenGL wants them (the row-vector matrices read column by
  // column; depth 0..1 moved to -1..1), and the scene's sectors for it.
  static PlainView view_of(int v) {
    PlainView p;
    place_camera(uint64_t(v));
    camera->update_projection();
    std::memcpy(p.view, camera->get_d3d_view_matrix().m, 64);
    std::memcpy(p.projection, camera->get_d3d_projection_matrix().m, 64);
    for (int c = 0; c < 4; ++c)
      p.projection[c * 4 + 2] = 2.0f * p.projection[c * 4 + 2] - p.projection[c * 4 + 3];
    for (SceneSector* s : visible_sectors()) p.sectors.push_back(sector_index.at(s));
    return p;
  }

  // A point in eye space; a direction when w is 0.
  static D3DVECTOR to_eye(const float* view, const D3DVECTOR& p, float w) {
    D3DVECTOR e;
    e.x = p.x * view[0] + p.y * view[4] + p.z * view[8] + w * view[12];
    e.y = p.x * view[1] + p.y * view[5] + p.z * view[9] + w * view[13];
    e.z = p.x * view[2] + p.y * view[6] + p.z * view[10] + w * view[14];
    return e;
  }

  // Draws view `v`; returns the triangles drawn.
  uint64_t draw_frame(int v) {
    const PlainView& pv = views[size_t(v)];
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glUniformMatrix4fv(view, 1, GL_FALSE, pv.view);
    glUniformMatrix4fv(projection, 1, GL_FALSE, pv.projection);
    const GpuLight& sun = sun_light->record();
    D3DVECTOR d = to_eye(pv.view, {sun.direction.x, sun.direction.y, sun.direction.z}, 0);
    vector_normalize(d);
    glUniform3f(sun_direction, d.x, d.y, d.z);
    uint64_t triangles = 0;
    bool point = false;
    for (int k : pv.sectors) {
      const BenchSector& s = sectors[size_t(k)];
      if (s.light) {
        const GpuLight& l = s.light->record();
        const D3DVECTOR at = to_eye(pv.view, {l.position.x, l.position.y, l.position.z}, 1);
        glUniform3f(point_position, at.x, at.y, at.z);
        glUniform3f(point_colour, l.diffuse.r, l.diffuse.g, l.diffuse.b);
        glUniform4f(point_falloff, l.attenuation0, l.attenuation1, l.attenuation2, l.range);
      }
      if (point != (s.light != nullptr)) {
        point = s.light != nullptr;
        glUniform1i(point_on, point);
      }
      glBindVertexArray(arrays[size_t(k)]);
      glDrawElements(GL_TRIANGLES, GLsizei(s.mesh->indices.size()), GL_UNSIGNED_SHORT, nullptr);
      triangles += s.mesh->indices.size() / 3;
    }
    glFinish();
    return triangles;
  }
};

// The baseline: the same sectors, lights and fog through plain OpenGL.
void BM_PlainGlBaseline(benchmark::State& state) {
  if (!ensure_scene()) return state.SkipWithError("no OpenGL device");
  for (Light* l : {ambient_light, sun_light}) l->update();
  for (const BenchSector& s : sectors)
    if (s.light) s.light->update();
  static PlainScene plain;
  if (!plain.ok) return state.SkipWithError("no plain OpenGL context");
  SDL_GLContext device_context = SDL_GL_GetCurrentContext();
  SDL_Window* device_window = SDL_GL_GetCurrentWindow();
  plain.gl.make_current();
  for (int f = 0; f < WARM_UP_FRAMES; ++f) plain.draw_frame(f % VIEWS);
  uint64_t frame = 0, triangles = 0, sectors_drawn = 0;
  for (auto _ : state) {
    const int v = int(frame++ % VIEWS);
    const Clock::time_point t = Clock::now();
    triangles += plain.draw_frame(v);
    state.SetIterationTime(seconds_since(t));
    sectors_drawn += plain.views[size_t(v)].sectors.size();
  }
  report_frame_pixels(state, read_frame_pixels(WIDTH, HEIGHT));
  SDL_GL_MakeCurrent(device_window, device_context);
  const double n = double(state.iterations());
  state.counters["sectors_drawn"] = double(sectors_drawn) / n;
  state.counters["triangles"] = double(triangles) / n;
}
BENCHMARK(BM_PlainGlBaseline)->Iterations(FRAMES_PER_RUN)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The layers' services are connected as the program connects them.
  wire_services();
  std::vector<char*> args = bench_arguments(argc, argv, 9);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("scene", "BM_PlainGlBaseline", "BM_SceneFrame");
  const bool same = reporter.same_pixels("scene", "BM_PlainGlBaseline", "BM_SceneFrame", 0.01, 2.0);
  benchmark::Shutdown();
  if (scene) {
    scene->free_all();
    delete scene;
    delete camera;
  }
  render_device.release();
  return same ? 0 : 1;
}
