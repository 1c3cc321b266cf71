// A frame of 500 animated actors (the sample figure walking, 312 triangles each) at 1024 x 768:
// posed, skinned and drawn, with the time of each phase reported per frame. The baseline is plain
// OpenGL of this benchmark's own in a context and target of its own: the same meshes and textures,
// posed with the same bones, skinned in a vertex shader (each actor's bone matrices into a uniform
// array, one draw per material) and lit by the same light. Its ratios are taken against the
// project's skinning and drawing of the same frames with the pose left out of the timed part: the
// processor skinning and the skinning vertex shader. Both sides draw the same picture (checked by
// their pixels). Also the whole frame with its pose, the Actor::render path, and the shader-skinned
// crowd checked to be lit as the processor-skinned one. Every run starts the crowd anew and draws
// the same warm-up frames; repetitions are interleaved; the heap is the program's (named in the
// context). Runs headless (SDL_VIDEODRIVER=offscreen, Mesa's software rasteriser). Data from
// TESS_DATA_DIR (else the data folder beside the program's folder), the vector-math library from
// TESS_BIN_DIR.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_arguments.h"
#include "bench/frame_bench.h"
#include "bench/plain_gl.h"
#include "bench/ratio_reporter.h"
#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/render_device.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/async_reader.h"
#include "foundation/frame_clock.h"
#include "foundation/v3d_lib.h"
#include "game/config.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/anim_def.h"
#include "models/bone_name_table.h"
#include "models/material.h"
#include "models/model.h"
#include "models/models_imports.h"
#include "models/plane.h"
#include "models/skin.h"

namespace fs = std::filesystem;

namespace {

constexpr int ACTORS = 500;
constexpr int WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t START_CLOCK = 1000, FRAME_MS = 33;
// A brief run warms up and times fewer frames.
const int WARM_UP_FRAMES = brief_run() ? 2 : 10, FRAMES_PER_RUN = brief_run() ? 5 : 30;
// The frame clock's game time.
uint32_t& game_clock = frame_clock.game_ms;

// The engine's camera above the crowd looking down at it.
class BenchCamera : public Camera {
 public:
  BenchCamera() {
    init();
    set_viewport(nullptr, nullptr, 0, 0, WIDTH - 1, HEIGHT - 1);
    set_planes(1.0f, 8000.0f, 8000.0f);
    CameraView v;
    v.target = D3DVECTOR{-700, 0, 900};
    v.heading = 0.0f;
    v.pitch = 0.5f;
    v.roll = 0.0f;
    v.distance = 0.0f;
    set_view(v);
    update_projection();
  }
};

struct Crowd {
  AnimDef walk;
  ActorDef software, hardware;
  std::vector<std::unique_ptr<Actor>> actors;
  BenchCamera camera;
};
Crowd* crowd = nullptr;

fs::path exe_dir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

bool setup() {
  if (crowd) return true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const char* data = std::getenv("TESS_DATA_DIR");
  fs::current_path(data ? fs::path(data) : exe_dir().parent_path() / "data");
  const char* bin = std::getenv("TESS_BIN_DIR");
  if (!v3d_lib.open((bin ? fs::path(bin) : exe_dir().parent_path()).string() + "/")) return false;
  gpu_select_backend(GpuBackend::opengl);
  config.set_defaults();
  if (!render_device.create(sys.video_options())) return false;
  texture_array.init(config.texture_detail);
  async_reader.init();
  bone_name_res.load_built_in();
  frame_clock.game_elapsed_ms = FRAME_MS;
  models_imports.water_detail = [] { return int32_t{0}; };
  models_imports.texture_effect = [](int32_t, int32_t, MeshEffectRow&) { return int32_t{0}; };
  models_imports.effect_start = [](const char*, SceneSector*, uint32_t, uint32_t, uint8_t, Actor*, Frame*,
                                   int32_t) { return int32_t{0}; };
  models_imports.effect_update = [](int32_t) {};
  models_imports.effect_delete = [](int32_t, Actor*) {};
  models_imports.effect_delete_attached = [](Actor*) {};
  crowd = new Crowd();
  crowd->walk.load("ANIM\\", "FIGURE", 0);
  crowd->software.load("MODEL\\UNIT\\", "FIGURE", 0, 1, &crowd->walk);
  crowd->hardware.load("MODEL\\UNIT\\", "FIGURE", 1, 1, &crowd->walk);
  return crowd->software.loaded != 0;
}

// 500 walkers in a 25 x 20 grid, each a little later in its walk than the one before; the clock at
// its start.
void make_crowd(ActorDef& def) {
  game_clock = START_CLOCK;
  crowd->actors.clear();
  for (int i = 0; i < ACTORS; ++i) {
    auto a = std::make_unique<Actor>();
    a->definition = &def;
    a->init();
    a->set_position_xyz(float(i / 25) * 70.0f, float(i % 25) * 60.0f - 720.0f, 0.0f);
    a->set_heading(float(i) * 0.37f);
    a->set_action(&crowd->walk, "WALK", game_clock - uint32_t(i * 37), 1, 0, 0.0f);
    crowd->actors.push_back(std::move(a));
  }
}

void begin_frame() {
  GpuDevice* device = render_device.device;
  GpuViewport vp;
  vp.width = WIDTH;
  vp.height = HEIGHT;
  device->set_viewport(&vp);
  GpuLight light;
  light.type = D3DLIGHT_DIRECTIONAL;
  light.diffuse = {1, 1, 1, 1};
  light.direction = {0.5f, 0.4f, -0.6f};
  device->set_light(0, &light);
  device->light_enable(0, 1);
  device->set_render_state(D3DRS_AMBIENT, 0xFF404040);
  GpuMatrix v, p;
  const D3DMATRIX& view = crowd->camera.get_d3d_view_matrix();
  const D3DMATRIX& projection = crowd->camera.get_d3d_projection_matrix();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      v.m[r][c] = view.m[r][c];
      p.m[r][c] = projection.m[r][c];
    }
  device->set_transform(D3DTS_VIEW, &v);
  device->set_transform(D3DTS_PROJECTION, &p);
  device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  device->begin_scene();
}

// Waits for the frame, so that the drawing time includes the rasteriser's work.
void end_frame() {
  render_device.device->end_scene();
  render_device.present();
  glFinish();
}

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// What each actor draws this frame: the plane of its level of detail at the camera's distance and
// that level's skin, chosen as Actor::update_pose chooses them.
struct Drawn {
  Plane* plane = nullptr;
  Skin* skin = nullptr;
};
std::vector<Drawn> drawn;

Drawn choose_level(const Actor& a) {
  Drawn d{a.plane, crowd->software.model->skin};
  if (const int32_t lod = a.plane->select_lod(crowd->camera))
    if (Plane* child = a.plane->get_lod_plane(lod, 1)) {
      d.plane = child;
      if (Skin* s = d.skin->get_child(child->lod_index ? child->lod_index : lod)) d.skin = s;
    }
  return d;
}

// Poses the plane each actor draws at the current clock.
void pose_all() {
  drawn.resize(crowd->actors.size());
  for (size_t i = 0; i < crowd->actors.size(); ++i) {
    Actor& a = *crowd->actors[i];
    drawn[i] = choose_level(a);
    a.animation->evaluate_pose(drawn[i].plane, a.action, a.sub_definition, float(game_clock - a.action_start),
                               a.loop, crowd->software.bone_map, crowd->software.bone_map_count, nullptr,
                               0.0f, &a.key_cache_owner, a.key_cursors);
  }
}

void skin_all() {
  for (const Drawn& d : drawn) d.skin->deform(*d.plane);
}

void draw_all() {
  begin_frame();
  for (const Drawn& d : drawn) d.plane->render(crowd->camera, 1, 0);
  end_frame();
}

// The times of a frame's phases.
struct FrameTimes {
  double pose = 0, skin = 0, draw = 0;
  double total() const { return pose + skin + draw; }
};

// Runs a crowd of `def` for the benchmark: the crowd made anew, WARM_UP_FRAMES frames, then the
// timed frames. `frame` draws one frame at the advanced clock and times its phases; `timed` keeps
// the phases the benchmark times, whose sum is the frame's time. Those phases, per frame, and the
// last frame's pixels become counters.
template <typename DrawFrame, typename Timed>
void run_crowd(benchmark::State& state, ActorDef& def, DrawFrame frame, Timed timed) {
  make_crowd(def);
  for (int f = 0; f < WARM_UP_FRAMES; ++f) {
    game_clock += FRAME_MS;
    frame();
  }
  FrameTimes sum;
  for (auto _ : state) {
    game_clock += FRAME_MS;
    const FrameTimes t = timed(frame());
    state.SetIterationTime(t.total() / 1000.0);
    sum.pose += t.pose;
    sum.skin += t.skin;
    sum.draw += t.draw;
  }
  report_frame_pixels(state, read_frame_pixels(WIDTH, HEIGHT));
  const double n = double(state.iterations());
  if (sum.pose > 0) state.counters["pose_ms"] = sum.pose / n;
  if (sum.skin > 0) state.counters["skin_ms"] = sum.skin / n;
  state.counters["draw_ms"] = sum.draw / n;
  state.counters["actors"] = ACTORS;
}

// Each phase of an animated frame timed on its own: the pose of every actor (key search and bone
// matrices), the processor skinning, then the drawing.
FrameTimes posed_skinned_drawn() {
  FrameTimes t;
  Clock::time_point at = Clock::now();
  pose_all();
  t.pose = ms_since(at);
  at = Clock::now();
  skin_all();
  t.skin = ms_since(at);
  at = Clock::now();
  draw_all();
  t.draw = ms_since(at);
  return t;
}

void BM_CrowdPosedSkinnedDrawnByPhase(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no device, data or math library");
  run_crowd(state, crowd->software, posed_skinned_drawn, [](FrameTimes t) { return t; });
}
BENCHMARK(BM_CrowdPosedSkinnedDrawnByPhase)
    ->Iterations(FRAMES_PER_RUN)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The processor path without its pose: the same frames posed outside the timed part, then skinned
// and drawn.
void BM_CrowdSkinnedDrawn(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no device, data or math library");
  run_crowd(state, crowd->software, posed_skinned_drawn, [](FrameTimes t) {
    t.pose = 0;
    return t;
  });
}
BENCHMARK(BM_CrowdSkinnedDrawn)->Iterations(FRAMES_PER_RUN)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same frame through Actor::render (lazy pose, skinning and drawing in one call per actor).
void BM_CrowdThroughActorRender(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no device, data or math library");
  run_crowd(
      state, crowd->software,
      [] {
        FrameTimes t;
        const Clock::time_point at = Clock::now();
        begin_frame();
        for (auto& a : crowd->actors) a->render(crowd->camera, 1);
        end_frame();
        t.draw = ms_since(at);
        return t;
      },
      [](FrameTimes t) { return t; });
}
BENCHMARK(BM_CrowdThroughActorRender)
    ->Iterations(FRAMES_PER_RUN)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

bool hardware_skinning() {
  return crowd->hardware.loaded && crowd->hardware.model->plane->vertex_format == 7;
}

// Poses every actor through Actor::update_pose, which answers the plane of its level of detail; with
// hardware skinning that only moves the bone Frames.
void pose_through_actors() {
  drawn.resize(crowd->actors.size());
  for (size_t i = 0; i < crowd->actors.size(); ++i)
    drawn[i].plane = crowd->actors[i]->update_pose(crowd->camera, 1, nullptr, nullptr);
}

// A hardware-skinned frame: the pose, then the drawing, where the vertex shader skins.
FrameTimes posed_drawn() {
  FrameTimes t;
  Clock::time_point at = Clock::now();
  pose_through_actors();
  t.pose = ms_since(at);
  at = Clock::now();
  draw_all();
  t.draw = ms_since(at);
  return t;
}

void BM_CrowdHardwareSkinned(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no device, data or math library");
  if (!hardware_skinning()) return state.SkipWithError("the device offers no hardware skinning");
  run_crowd(state, crowd->hardware, posed_drawn, [](FrameTimes t) { return t; });
}
BENCHMARK(BM_CrowdHardwareSkinned)
    ->Iterations(FRAMES_PER_RUN)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The shader path without its pose: only the drawing (bone constants, draws, rasterising) timed.
void BM_CrowdHardwareSkinnedDrawn(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no device, data or math library");
  if (!hardware_skinning()) return state.SkipWithError("the device offers no hardware skinning");
  run_crowd(state, crowd->hardware, posed_drawn, [](FrameTimes t) {
    t.pose = 0;
    return t;
  });
}
BENCHMARK(BM_CrowdHardwareSkinnedDrawn)
    ->Iterations(FRAMES_PER_RUN)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- the plain baseline ---------------------------------------------------------------------------

// The two-bone vertex of the shader-skinned meshes, as the mesh reader lays it out.
struct TwoBoneVertex {
  D3DVECTOR offset[2];
  D3DVECTOR normal[2];
  uint16_t bone_register[2];  // three times the bone's number
  float weight[2];
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(TwoBoneVertex) == 72);

const char* const plain_vertex_source = R"(#version 450 core
layout(location = 0) in vec3 offset0;
layout(location = 1) in vec3 offset1;
layout(location = 2) in vec3 normal0;
layout(location = 3) in vec3 normal1;
layout(location = 4) in uvec2 bone_register;
layout(location = 5) in vec2 weight;
layout(location = 6) in vec4 colour;
layout(location = 7) in vec2 uv;
uniform mat4 bones[24];
uniform mat4 view, projection;
uniform vec3 ambient;    // the ambient light times the material's ambient colour
uniform vec3 to_light;   // the unit direction towards the sun
uniform vec3 sun_colour;
out vec3 lit;
out vec2 coordinates;
void main() {
  mat4 b0 = bones[bone_register.x / 3u], b1 = bones[bone_register.y / 3u];
  vec3 p = (b0 * vec4(offset0, 1.0)).xyz * weight.x + (b1 * vec4(offset1, 1.0)).xyz * weight.y;
  vec3 n = mat3(b0) * normal0 * weight.x + mat3(b1) * normal1 * weight.y;
  if (dot(n, n) > 0.0) n = normalize(n);
  gl_Position = projection * (view * vec4(p, 1.0));
  lit = clamp(ambient + colour.bgr * sun_colour * max(dot(n, to_light), 0.0), 0.0, 1.0);
  coordinates = uv;
})";

const char* const plain_fragment_source = R"(#version 450 core
in vec3 lit;
in vec2 coordinates;
uniform int textured;
uniform sampler2D picture;
layout(location = 0) out vec4 result;
void main() { result = vec4(textured != 0 ? lit * texture(picture, coordinates).rgb : lit, 1.0); })";

// Plain OpenGL in a context of its own, drawing the crowd into a 1024 x 768 target with depth and
// stencil as the device's back buffer: one program, each mesh's vertices and indices in buffers of
// its own, and per actor its bone matrices into a uniform array and one draw per material.
struct PlainCrowd {
  struct Group {
    GLint first = 0;
    GLsizei count = 0;
    GLuint texture = 0;
    float ambient[3] = {};
  };
  struct Mesh {
    GLuint array = 0, vertices = 0, indices = 0;
    std::vector<Group> groups;
  };
  // A mesh's data read in the device's context, put into buffers in the plain one.
  struct PendingMesh {
    const uint8_t* key = nullptr;
    std::vector<TwoBoneVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<Group> groups;
    std::vector<Texture*> textures;  // one per group, null when untextured
  };
  // A texture's levels as the device holds them.
  struct PendingTexture {
    Texture* texture = nullptr;
    uint32_t format = 0;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    std::vector<std::vector<uint8_t>> levels;
  };

  PlainGl gl;
  GLuint program = 0;
  GLint bones = -1, ambient = -1, textured = -1;
  std::map<const uint8_t*, Mesh> meshes;
  std::map<Texture*, GLuint> textures;
  bool ok = false;

  PlainCrowd() {
    SDL_GLContext device_context = SDL_GL_GetCurrentContext();
    SDL_Window* device_window = SDL_GL_GetCurrentWindow();
    if (gl.open() && (program = PlainGl::link(plain_vertex_source, plain_fragment_source)) != 0) {
      gl.begin_device_state(WIDTH, HEIGHT, program);
      bones = glGetUniformLocation(program, "bones");
      ambient = glGetUniformLocation(program, "ambient");
      textured = glGetUniformLocation(program, "textured");
      glUniform1i(glGetUniformLocation(program, "picture"), 0);
      // The camera's matrices as OpenGL wants them (the row-vector matrices read column by column;
      // depth 0..1 moved to -1..1).
      float view[16], projection[16];
      std::memcpy(view, crowd->camera.get_d3d_view_matrix().m, 64);
      std::memcpy(projection, crowd->camera.get_d3d_projection_matrix().m, 64);
      for (int c = 0; c < 4; ++c)
        projection[c * 4 + 2] = 2.0f * projection[c * 4 + 2] - projection[c * 4 + 3];
      glUniformMatrix4fv(glGetUniformLocation(program, "view"), 1, GL_FALSE, view);
      glUniformMatrix4fv(glGetUniformLocation(program, "projection"), 1, GL_FALSE, projection);
      // The light of begin_frame.
      const float d[3] = {0.5f, 0.4f, -0.6f};
      const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      glUniform3f(glGetUniformLocation(program, "to_light"), -d[0] / length, -d[1] / length, -d[2] / length);
      glUniform3f(glGetUniformLocation(program, "sun_colour"), 1, 1, 1);
      ok = glGetError() == GL_NO_ERROR;
    }
    SDL_GL_MakeCurrent(device_window, device_context);
  }

  static float channel(D3DCOLOR c, int shift) { return float(c >> shift & 0xFF) / 255.0f; }

  // The mesh of a plane read in the device's context: its two-bone vertices, and its triangles
  // grouped by its materials. An actor's plane is an instance: the geometry is its source's.
  static PendingMesh read_mesh(const Plane& plane) {
    PendingMesh m;
    const Plane& geometry = plane.is_instance && plane.source ? *plane.source : plane;
    int32_t stride = 0;
    const uint8_t* base = plane.get_vertices(&stride);
    m.key = base;
    for (int32_t i = 0; i < geometry.vertex_count; ++i) {
      TwoBoneVertex v;
      std::memcpy(&v, base + size_t(i) * size_t(stride), sizeof v);
      m.vertices.push_back(v);
    }
    const uint32_t ambient_light = 0x40;  // D3DRS_AMBIENT of begin_frame, on each channel
    for (int32_t k = 0; k < plane.material_count; ++k) {
      // The frame draws the first pass only.
      if (plane.material(k).pass != 1) continue;
      Group g;
      g.first = GLint(m.indices.size());
      for (int32_t t = 0; t < geometry.triangle_count; ++t)
        if (geometry.triangle_materials[t] == k)
          for (int c = 0; c < 3; ++c) m.indices.push_back(geometry.triangles[size_t(t) * 3 + size_t(c)]);
      g.count = GLsizei(m.indices.size()) - g.first;
      if (!g.count) continue;
      const Material& mat = plane.material(k);
      for (int c = 0; c < 3; ++c)
        g.ambient[c] = float(ambient_light) / 255.0f * channel(mat.ambient, 16 - 8 * c);
      m.groups.push_back(g);
      m.textures.push_back(mat.textures[0]);
    }
    return m;
  }

  static bool read_texture(Texture* t, PendingTexture& out) {
    auto* tex =
        t && t->base && t->base->get_type() == D3DRTYPE_TEXTURE ? static_cast<GpuTexture*>(t->base) : nullptr;
    if (!tex) return false;
    out.texture = t;
    for (uint32_t level = 0; level < tex->get_level_count(); ++level) {
      GpuSurfaceDesc desc;
      if (tex->get_level_desc(level, &desc) != D3D_OK) return false;
      if (desc.format != D3DFMT_DXT1 && desc.format != D3DFMT_A8R8G8B8) return false;
      out.format = desc.format;
      const bool dxt = desc.format == D3DFMT_DXT1;
      const uint32_t rows = dxt ? std::max(1u, (desc.height + 3) / 4) : desc.height;
      const uint32_t row_bytes = dxt ? std::max(1u, (desc.width + 3) / 4) * 8 : desc.width * 4;
      GpuLockedRect locked;
      if (tex->lock_rect(level, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return false;
      std::vector<uint8_t> bytes(size_t(rows) * row_bytes);
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(bytes.data() + size_t(r) * row_bytes,
                    static_cast<const uint8_t*>(locked.bits) + size_t(r) * size_t(locked.pitch), row_bytes);
      tex->unlock_rect(level);
      out.sizes.emplace_back(desc.width, desc.height);
      out.levels.push_back(std::move(bytes));
    }
    return !out.levels.empty();
  }

  GLuint upload_texture(const PendingTexture& p) {
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &name);
    const bool dxt = p.format == D3DFMT_DXT1;
    glTextureStorage2D(name, GLsizei(p.levels.size()), dxt ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : GL_RGBA8,
                       GLsizei(p.sizes[0].first), GLsizei(p.sizes[0].second));
    for (size_t l = 0; l < p.levels.size(); ++l) {
      const auto [w, h] = p.sizes[l];
      if (dxt)
        glCompressedTextureSubImage2D(name, GLint(l), 0, 0, GLsizei(w), GLsizei(h),
                                      GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GLsizei(p.levels[l].size()),
                                      p.levels[l].data());
      else
        glTextureSubImage2D(name, GLint(l), 0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE,
                            p.levels[l].data());
    }
    glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(name, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTextureParameteri(name, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return name;
  }

  // Buffers for the planes of this frame that have none yet; called in the device's context, outside
  // the timed part. False when a mesh or texture cannot be read.
  bool add_meshes() {
    std::vector<PendingMesh> pending;
    std::vector<PendingTexture> pending_textures;
    for (const Drawn& d : drawn) {
      const uint8_t* key = d.plane->get_vertices(nullptr);
      bool known = meshes.count(key) != 0;
      for (const PendingMesh& p : pending) known = known || p.key == key;
      if (known) continue;
      pending.push_back(read_mesh(*d.plane));
      for (Texture* t : pending.back().textures) {
        bool have = !t || textures.count(t) != 0;
        for (const PendingTexture& p : pending_textures) have = have || p.texture == t;
        if (have) continue;
        pending_textures.emplace_back();
        if (!read_texture(t, pending_textures.back())) return false;
      }
    }
    if (pending.empty()) return true;
    SDL_GLContext device_context = SDL_GL_GetCurrentContext();
    SDL_Window* device_window = SDL_GL_GetCurrentWindow();
    gl.make_current();
    for (const PendingTexture& p : pending_textures) textures[p.texture] = upload_texture(p);
    for (PendingMesh& p : pending) {
      Mesh m;
      glCreateVertexArrays(1, &m.array);
      glCreateBuffers(1, &m.vertices);
      glCreateBuffers(1, &m.indices);
      glNamedBufferStorage(m.vertices, GLsizeiptr(p.vertices.size() * sizeof(TwoBoneVertex)),
                           p.vertices.data(), 0);
      glNamedBufferStorage(m.indices, GLsizeiptr(p.indices.size() * 2), p.indices.data(), 0);
      glVertexArrayVertexBuffer(m.array, 0, m.vertices, 0, sizeof(TwoBoneVertex));
      glVertexArrayElementBuffer(m.array, m.indices);
      for (GLuint a = 0; a < 4; ++a) glVertexArrayAttribFormat(m.array, a, 3, GL_FLOAT, GL_FALSE, 12 * a);
      glVertexArrayAttribIFormat(m.array, 4, 2, GL_UNSIGNED_SHORT, 48);
      glVertexArrayAttribFormat(m.array, 5, 2, GL_FLOAT, GL_FALSE, 52);
      glVertexArrayAttribFormat(m.array, 6, 4, GL_UNSIGNED_BYTE, GL_TRUE, 60);
      glVertexArrayAttribFormat(m.array, 7, 2, GL_FLOAT, GL_FALSE, 64);
      for (GLuint a = 0; a < 8; ++a) {
        glVertexArrayAttribBinding(m.array, a, 0);
        glEnableVertexArrayAttrib(m.array, a);
      }
      for (size_t g = 0; g < p.groups.size(); ++g) {
        p.groups[g].texture = p.textures[g] ? textures[p.textures[g]] : 0;
        m.groups.push_back(p.groups[g]);
      }
      meshes[p.key] = m;
    }
    const bool fine = glGetError() == GL_NO_ERROR;
    SDL_GL_MakeCurrent(device_window, device_context);
    return fine;
  }

  // The frame of the posed actors, in the plain context: per actor its bone matrices, then a draw per
  // material.
  void draw_frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    GLuint bound = ~0u;
    int was_textured = -1;
    for (const Drawn& d : drawn) {
      const Plane& plane = *d.plane;
      const Mesh& m = meshes.at(plane.get_vertices(nullptr));
      // Frame::world matrices, three columns each as the skinning reads them, uploaded whole.
      float matrices[24 * 16];
      const int32_t n = std::min<int32_t>(plane.frame_count, 24);
      for (int32_t i = 0; i < n; ++i) std::memcpy(matrices + i * 16, plane.frames[i].world.m, 64);
      glUniformMatrix4fv(bones, n, GL_FALSE, matrices);
      glBindVertexArray(m.array);
      for (const Group& g : m.groups) {
        glUniform3fv(ambient, 1, g.ambient);
        const int is_textured = g.texture != 0;
        if (is_textured != was_textured) glUniform1i(textured, was_textured = is_textured);
        if (g.texture && g.texture != bound) glBindTextureUnit(0, bound = g.texture);
        glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(uintptr_t(g.first) * 2));
      }
    }
    glFinish();
  }
};

// The baseline: the same crowd, posed by the project outside the timed part, skinned and drawn by
// plain OpenGL of this benchmark's own with the same bones, meshes, textures and light.
void BM_CrowdPlainSkinningBaseline(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no device, data or math library");
  if (!hardware_skinning()) return state.SkipWithError("no two-bone meshes to skin");
  static PlainCrowd plain;
  if (!plain.ok) return state.SkipWithError("no plain OpenGL context");
  make_crowd(crowd->hardware);
  auto frame = [&]() -> double {
    game_clock += FRAME_MS;
    pose_through_actors();
    if (!plain.add_meshes()) return -1;
    SDL_GLContext device_context = SDL_GL_GetCurrentContext();
    SDL_Window* device_window = SDL_GL_GetCurrentWindow();
    plain.gl.make_current();
    const Clock::time_point at = Clock::now();
    plain.draw_frame();
    const double ms = ms_since(at);
    SDL_GL_MakeCurrent(device_window, device_context);
    return ms;
  };
  for (int f = 0; f < WARM_UP_FRAMES; ++f)
    if (frame() < 0) return state.SkipWithError("a mesh or texture the baseline cannot read");
  double sum = 0;
  for (auto _ : state) {
    const double ms = frame();
    state.SetIterationTime(ms / 1000.0);
    sum += ms;
  }
  SDL_GLContext device_context = SDL_GL_GetCurrentContext();
  SDL_Window* device_window = SDL_GL_GetCurrentWindow();
  plain.gl.make_current();
  report_frame_pixels(state, read_frame_pixels(WIDTH, HEIGHT));
  SDL_GL_MakeCurrent(device_window, device_context);
  state.counters["draw_ms"] = sum / double(state.iterations());
  state.counters["actors"] = ACTORS;
}
BENCHMARK(BM_CrowdPlainSkinningBaseline)
    ->Iterations(FRAMES_PER_RUN)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The layers' services are connected as the program connects them.
  wire_services();
  std::vector<char*> args = bench_arguments(argc, argv, 9);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("processor skinning", "BM_CrowdPlainSkinningBaseline", "BM_CrowdSkinnedDrawn");
  reporter.print_ratio("shader skinning", "BM_CrowdPlainSkinningBaseline", "BM_CrowdHardwareSkinnedDrawn");
  // Both sides draw the same picture: the plain one filters the same textures on its own.
  bool same = reporter.same_pixels("processor skinning", "BM_CrowdPlainSkinningBaseline",
                                   "BM_CrowdSkinnedDrawn", 0.01, 2.0);
  same = reporter.same_pixels("shader skinning", "BM_CrowdPlainSkinningBaseline",
                              "BM_CrowdHardwareSkinnedDrawn", 0.01, 2.0) &&
         same;
  // The shader-skinned crowd is lit as the processor-skinned one.
  same =
      reporter.same_pixels("skinning", "BM_CrowdThroughActorRender", "BM_CrowdHardwareSkinned", 0.001, 1.0) &&
      same;
  benchmark::Shutdown();
  return same ? 0 : 1;
}
