// One frame of the animation effect array holding 200 running effects, 180 of them behind the eye:
// the 20 in view are advanced and drawn into their meshes, the unseen ones wait for their spread-out
// refresh. Against a baseline that advances only the 20 visible particle systems directly, with the
// same script, carriers, positions, camera and time step. Repetitions interleave the sides; the
// ratio is printed at the end. On one core.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine3d/camera.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "foundation/v3d_lib.h"
#include "models/actor.h"
#include "units/animation_particle_effect_array.h"
#include "world/particle_system.h"

namespace {

constexpr int kEffects = 200;
constexpr int kVisible = 20;
constexpr uint32_t kFrameMs = 16;
constexpr float kRadius = 200.0f;

const char* kScript =
    "ParticleSystem \"spark\" 1.00 { SourceBlending = 5 DestBlending = 2\n"
    "EventSequence \"_glow_\" { Texture = \"_spark_\" LifeTime = Random(0.3,0.6) EmitRate = 60\n"
    "NumParticles = 30 FollowCamera = 1 SpawnDir = XYZ(Random(-60,60), Random(-60,60), Random(20,90))\n"
    "Gravity = XYZ(0, 0, -200) initial size = 6 fade so final size = 1\n"
    "initial color = RGBA(255, 230, 160, 255) fade so final coloralpha = 0 } }";

// The eye at the origin looking east (+x): effects east of it are in view, those west are not.
class BenchCamera : public Camera {
 public:
  BenchCamera() {
    init();
    set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    CameraView v;
    v.target = D3DVECTOR{0, 0, 0};
    v.distance = 0.0f;
    set_view(v);
    update_projection();
  }
};

// Where effect i stands: the first kVisible in a row in front of the eye, the rest behind it.
D3DVECTOR spot(int i) {
  if (i < kVisible) return D3DVECTOR{600.0f, float(i - kVisible / 2) * 30.0f, 0.0f};
  return D3DVECTOR{-3000.0f - float(i) * 10.0f, 0.0f, 0.0f};
}

namespace fs = std::filesystem;

// The camera's and actors' matrices go through the vector-math library beside the build.
bool open_v3d(benchmark::State& state) {
  if (v3d_lib.is_loaded()) return true;
  const char* bin = std::getenv("TESS_BIN_DIR");
  const fs::path dir = bin ? fs::path(bin) : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  if (v3d_lib.open(dir.string() + "/")) return true;
  state.SkipWithError("the vector-math library cannot be loaded");
  return false;
}

bool make_script(ParticleEmitter& script, benchmark::State& state) {
  if (!open_v3d(state)) return false;
  particle_services.find_texture = [](const char*) -> Texture* { return nullptr; };
  misc.set_seed(5);
  frame_clock.game_ms = 100000;
  frame_clock.game_elapsed_ms = kFrameMs;
  script.create();
  if (script.compile(kScript)) return true;
  state.SkipWithError(particle_compile_message);
  return false;
}

void advance_clock() {
  frame_clock.game_ms += kFrameMs;
  frame_clock.game_elapsed_ms = kFrameMs;
}

void BM_EffectArrayFrame(benchmark::State& state) {
  ParticleEmitter script;
  if (!make_script(script, state)) return;
  BenchCamera camera;
  const float none[3] = {0, 0, 0};
  for (int i = 0; i < kEffects; ++i) {
    const D3DVECTOR at = spot(i);
    const float base[3] = {at.x, at.y, at.z};
    animation_particle_effect_array.add(nullptr, &script, none, base, 1, 0.0f, 0, 0);
  }
  // Every effect has had its first update, and the visible ones hold their particles.
  for (int f = 0; f < 60; ++f) {
    advance_clock();
    animation_particle_effect_array.process(&camera);
  }
  for (auto _ : state) {
    advance_clock();
    animation_particle_effect_array.process(&camera);
  }
  // The particles of the effects in view, as the baseline counts them, and how many of those the
  // last frame advanced.
  int live = 0, advanced = 0;
  for (int32_t n = 1; n <= kVisible; ++n)
    if (AnimationParticleEffect* e = animation_particle_effect_array[n]) {
      live += e->system.live_count();
      advanced += e->last_update == frame_clock.game_ms;
    }
  state.counters["advanced"] = advanced;
  state.counters["effects"] = animation_particle_effect_array.live_count();
  state.counters["particles"] = live;
  animation_particle_effect_array.clear();
}
BENCHMARK(BM_EffectArrayFrame)->Unit(benchmark::kMicrosecond);

void BM_VisibleSystemsFrame(benchmark::State& state) {
  ParticleEmitter script;
  if (!make_script(script, state)) return;
  BenchCamera camera;
  std::vector<std::unique_ptr<ParticleEmitter>> systems;
  for (int i = 0; i < kVisible; ++i) {
    auto s = std::make_unique<ParticleEmitter>();
    Actor* carrier = start_carried_emitter(*s, &script, kRadius);
    const D3DVECTOR at = spot(i);
    carrier->set_position(at);
    // Current and previous position, as an added effect is placed.
    s->set_position(at.x, at.y, at.z);
    s->set_position(at.x, at.y, at.z);
    s->set_active();
    s->restart();
    systems.push_back(std::move(s));
  }
  for (int f = 0; f < 60; ++f) {
    advance_clock();
    for (auto& s : systems) s->render_in_scene(float(kFrameMs) / 1000.0f, &camera);
  }
  for (auto _ : state) {
    advance_clock();
    for (auto& s : systems) s->render_in_scene(float(kFrameMs) / 1000.0f, &camera);
  }
  int live = 0;
  for (auto& s : systems) live += s->live_count();
  state.counters["advanced"] = kVisible;
  state.counters["effects"] = kVisible;
  state.counters["particles"] = live;
}
BENCHMARK(BM_VisibleSystemsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv, 9,
                         {{"animation effects", "BM_VisibleSystemsFrame", "BM_EffectArrayFrame"}});
}
