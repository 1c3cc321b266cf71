// A frame of 500 animated actors (the sample figure walking, 312 triangles each) at 1024 x 768:
// posed, skinned and drawn, with the time of each phase reported per frame, against the plain
// baseline of the same meshes drawn in their bind pose without posing or skinning. Also the whole
// Actor::render path, and hardware skinning where the device offers it. Runs headless
// (SDL_VIDEODRIVER=offscreen, Mesa's software rasteriser). Data from TESS_DATA_DIR (else the data
// folder beside the program's folder), the vector-math library from TESS_BIN_DIR.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/frame_clock.h"
#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/render_device.h"
#include "engine3d/texture_array.h"
#include "foundation/async_reader.h"
#include "foundation/v3d_lib.h"
#include "game/config.h"
#include "flow/sys.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/anim_def.h"
#include "models/bone_name_table.h"
#include "models/models_imports.h"
#include "models/model.h"
#include "models/plane.h"
#include "models/skin.h"

namespace fs = std::filesystem;

namespace {

constexpr int ACTORS = 500;
constexpr int WIDTH = 1024, HEIGHT = 768;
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
  game_clock = 1000;
  frame_clock.game_elapsed_ms = 33;
  models_imports.water_detail = [] { return int32_t{0}; };
  models_imports.texture_effect = [](int32_t, int32_t, MeshEffectRow&) { return int32_t{0}; };
  crowd = new Crowd();
  crowd->walk.load("ANIM\\", "FIGURE", 0);
  crowd->software.load("MODEL\\UNIT\\", "FIGURE", 0, 1, &crowd->walk);
  crowd->hardware.load("MODEL\\UNIT\\", "FIGURE", 1, 1, &crowd->walk);
  return crowd->software.loaded != 0;
}

// 500 walkers in a 25 x 20 grid, each a little later in its walk than the one before.
void make_crowd(ActorDef& def) {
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
  device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
  device->begin_scene();
}

// Waits for the frame, so that the drawing time includes the rasteriser's work.
void end_frame() {
  render_device.device->end_scene();
  render_device.present();
}

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Poses and skins every actor's main mesh once, at the current clock.
void pose_and_skin_all() {
  Skin* skin = crowd->software.model->skin;
  for (auto& a : crowd->actors) {
    a->animation->evaluate_pose(a->plane, a->action, a->sub_definition, float(game_clock - a->action_start),
                                a->loop, crowd->software.bone_map, crowd->software.bone_map_count, nullptr,
                                0.0f, &a->key_cache_owner, a->key_cursors);
    skin->deform(*a->plane);
  }
}

// The plain baseline: the same skinned meshes drawn as they stand, posed and skinned once before
// the run, so nothing moves and no vertex data is sent again.
void BM_CrowdDrawnWithoutPosingBaseline(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no device, data or math library");
  make_crowd(crowd->software);
  pose_and_skin_all();
  for (auto _ : state) {
    begin_frame();
    for (auto& a : crowd->actors) a->plane->render(crowd->camera, 1, 0);
    end_frame();
  }
  state.counters["actors"] = ACTORS;
}
BENCHMARK(BM_CrowdDrawnWithoutPosingBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each phase of an animated frame timed on its own: the pose of every actor (key search and bone
// matrices), the processor skinning, then the drawing.
void BM_CrowdPosedSkinnedDrawnByPhase(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no device, data or math library");
  make_crowd(crowd->software);
  Skin* skin = crowd->software.model->skin;
  double pose_ms = 0, skin_ms = 0, draw_ms = 0;
  for (auto _ : state) {
    game_clock += 33;
    Clock::time_point t = Clock::now();
    for (auto& a : crowd->actors)
      a->animation->evaluate_pose(a->plane, a->action, a->sub_definition, float(game_clock - a->action_start),
                                  a->loop, crowd->software.bone_map, crowd->software.bone_map_count, nullptr,
                                  0.0f, &a->key_cache_owner, a->key_cursors);
    pose_ms += ms_since(t);
    t = Clock::now();
    for (auto& a : crowd->actors) skin->deform(*a->plane);
    skin_ms += ms_since(t);
    t = Clock::now();
    begin_frame();
    for (auto& a : crowd->actors) a->plane->render(crowd->camera, 1, 0);
    end_frame();
    draw_ms += ms_since(t);
  }
  const double n = double(state.iterations());
  state.counters["pose_ms"] = pose_ms / n;
  state.counters["skin_ms"] = skin_ms / n;
  state.counters["draw_ms"] = draw_ms / n;
}
BENCHMARK(BM_CrowdPosedSkinnedDrawnByPhase)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame through Actor::render (lazy pose, skinning and drawing in one call per actor).
void BM_CrowdThroughActorRender(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no device, data or math library");
  make_crowd(crowd->software);
  for (auto _ : state) {
    game_clock += 33;
    begin_frame();
    for (auto& a : crowd->actors) a->render(crowd->camera, 1);
    end_frame();
  }
}
BENCHMARK(BM_CrowdThroughActorRender)->Unit(benchmark::kMillisecond)->UseRealTime();

// Hardware skinning: the pose only moves the bone Frames; the vertex shader skins.
void BM_CrowdHardwareSkinned(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no device, data or math library");
  if (!crowd->hardware.loaded || crowd->hardware.model->plane->vertex_format != 7)
    return state.SkipWithError("the device offers no hardware skinning");
  make_crowd(crowd->hardware);
  double pose_ms = 0, draw_ms = 0;
  for (auto _ : state) {
    game_clock += 33;
    Clock::time_point t = Clock::now();
    for (auto& a : crowd->actors) a->update_pose(crowd->camera, 1, nullptr, nullptr);
    pose_ms += ms_since(t);
    t = Clock::now();
    begin_frame();
    for (auto& a : crowd->actors) a->plane->render(crowd->camera, 1, 0);
    end_frame();
    draw_ms += ms_since(t);
  }
  const double n = double(state.iterations());
  state.counters["pose_ms"] = pose_ms / n;
  state.counters["draw_ms"] = draw_ms / n;
}
BENCHMARK(BM_CrowdHardwareSkinned)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
