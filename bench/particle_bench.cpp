// One frame of 50 burning particle systems holding 10,000 live particles between them: every
// particle is stepped, its events applied and its quad written into its system's mesh. On one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "world/particle_system.h"

namespace {

constexpr int kSystems = 50;

const char* kScript =
    "ParticleSystem \"fire\" 1.00 { SourceBlending = 5 DestBlending = 2\n"
    "EventSequence \"_flames_\" { Texture = \"_fire_\" TextureNumber = 4 TexturePeriod = 0.1\n"
    "LifeTime = 1000 EmitRate = 100000 NumParticles = 200 FollowCamera = 1 SelfRotation = 1\n"
    "SelfRotSpeed = Random(-1,1) EmitRadius = XYZ(Random(-12,12), Random(-12,12), 0)\n"
    "SpawnDir = XYZ(Random(-6,6), Random(-6,6), Random(50,80)) Gravity = XYZ(0, 0, Random(-2,-1))\n"
    "initial size = Random(24,32) fade so at 500 size = 8\n"
    "initial color = RGBA(255, Random(200,240), 96, 255) fade so at 500 color = RGBA(200, 40, 0, 0) } }";

void BM_ParticleFrame(benchmark::State& state) {
  particle_services.find_texture = [](const char*) -> Texture* { return nullptr; };
  misc.set_seed(5);
  ParticleEmitter tmpl;
  tmpl.create();
  if (!tmpl.compile(kScript)) {
    state.SkipWithError(particle_compile_message);
    return;
  }
  std::vector<std::unique_ptr<ParticleEmitter>> systems;
  for (int i = 0; i < kSystems; ++i) {
    auto e = std::make_unique<ParticleEmitter>();
    e->create();
    e->share_sequences(&tmpl);
    e->set_active();
    e->restart();
    e->render(0.016f, nullptr);  // fills the pool
    systems.push_back(std::move(e));
  }
  ParticleView view;
  int live = 0;
  for (auto _ : state) {
    frame_clock.game_ms += 16;
    live = 0;
    for (auto& e : systems) {
      e->render(0.016f, &view);
      live += e->live_count();
      benchmark::DoNotOptimize(e->quads()->vertices.data());
    }
  }
  state.counters["live"] = live;
  state.counters["systems"] = kSystems;
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
