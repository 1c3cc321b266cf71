// A frame of 500 animated actors (the sample figure walking, 312 triangles each) at 1024 x 768:
// posed, skinned and drawn, with the time of each phase reported per frame, against the baseline of
// the same draws alone: the same frames, posed and skinned outside the timed part, so that both
// sides draw the same vertices into the same target (checked by their pixels). Also the whole
// Actor::render path, and hardware skinning where the device offers it. Every run starts the crowd
// anew and draws the same warm-up frames; repetitions are interleaved; the heap is the program's
// (named in the context). Runs headless (SDL_VIDEODRIVER=offscreen, Mesa's software rasteriser).
// Data from TESS_DATA_DIR (else the data folder beside the program's folder), the vector-math
// library from TESS_BIN_DIR.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/frame_bench.h"
#include "bench/ratio_reporter.h"
#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/render_device.h"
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
#include "models/model.h"
#include "models/models_imports.h"
#include "models/plane.h"
#include "models/skin.h"

namespace fs = std::filesystem;

namespace {

constexpr int ACTORS = 500;
constexpr int WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t START_CLOCK = 1000, FRAME_MS = 33;
constexpr int WARM_UP_FRAMES = 10, FRAMES_PER_RUN = 30;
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

// The baseline: the same frames with only the drawing timed.
void BM_CrowdDrawnWithoutPosingBaseline(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no device, data or math library");
  run_crowd(state, crowd->software, posed_skinned_drawn, [](FrameTimes t) {
    t.pose = t.skin = 0;
    return t;
  });
}
BENCHMARK(BM_CrowdDrawnWithoutPosingBaseline)
    ->Iterations(FRAMES_PER_RUN)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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

// Hardware skinning: the pose only moves the bone Frames; the vertex shader skins. Actor::update_pose
// poses and returns the plane of each actor's level of detail.
void BM_CrowdHardwareSkinned(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no device, data or math library");
  if (!crowd->hardware.loaded || crowd->hardware.model->plane->vertex_format != 7)
    return state.SkipWithError("the device offers no hardware skinning");
  run_crowd(
      state, crowd->hardware,
      [] {
        FrameTimes t;
        Clock::time_point at = Clock::now();
        drawn.resize(crowd->actors.size());
        for (size_t i = 0; i < crowd->actors.size(); ++i)
          drawn[i].plane = crowd->actors[i]->update_pose(crowd->camera, 1, nullptr, nullptr);
        t.pose = ms_since(at);
        at = Clock::now();
        draw_all();
        t.draw = ms_since(at);
        return t;
      },
      [](FrameTimes t) { return t; });
}
BENCHMARK(BM_CrowdHardwareSkinned)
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
  reporter.print_ratio("crowd", "BM_CrowdDrawnWithoutPosingBaseline", "BM_CrowdPosedSkinnedDrawnByPhase");
  bool same = reporter.same_pixels("crowd", "BM_CrowdDrawnWithoutPosingBaseline",
                                   "BM_CrowdPosedSkinnedDrawnByPhase", 0.001, 0.5);
  // The shader-skinned crowd is lit by the same light as the processor-skinned one. The skinning
  // shaders still shade some faces darker than the fixed-function pipeline, so the brightness may
  // be lower by a quarter of the processor-skinned frame's (64 levels).
  same = reporter.same_pixels("skinning", "BM_CrowdThroughActorRender", "BM_CrowdHardwareSkinned", 0.001,
                              16.0) &&
         same;
  benchmark::Shutdown();
  return same ? 0 : 1;
}
