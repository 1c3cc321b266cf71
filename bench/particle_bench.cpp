// One frame of 50 burning particle systems holding 10,000 live particles between them: every
// particle is stepped, its events applied and its quad written into its system's mesh. Against a
// plain baseline doing the same arithmetic on an array of structs (aging, respawn, motion under
// gravity, the size and colour fades, the spin) and writing every quad into one vertex buffer.
// Repetitions interleave the sides; the ratio is printed at the end. On one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "world/particle_system.h"

namespace {

// Compares the cost of a frame in the real particle systems with a hand-written loop over plain
// structs. The real side compiles one script into a template emitter, shares its sequences with 50
// emitters and renders each per frame; the baseline ages, moves and expands 10,000 structs into
// quads itself. Both advance 16 ms per iteration, and main passes the two names on for the ratio.
// The script's numbers are repeated in the baseline's spawn, so a change to one has to be made in
// the other.
constexpr int kSystems = 50;
constexpr int kPerSystem = 200;

// NumParticles has to equal kPerSystem, or the two sides would handle different particle counts.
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
  // Declared before the systems that share its sequences, so it is destroyed after them.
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
    // The shared clock moves by the same 16 ms that render receives as 0.016 seconds; keep the two
    // in step.
    frame_clock.game_ms += 16;
    // Reset each frame, so the counter reports the last frame's particles and not a running sum.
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

// The baseline's particle: what the script above gives each one.
struct PlainParticle {
  float pos[3], vel[3], gravity, age, life, spin, rot;
  float size0, size1;
  float colour0[4], colour1[4];
};

void BM_ParticleFrameBaseline(benchmark::State& state) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto random = [&](float lo, float hi) { return lo + (hi - lo) * unit(rng); };
  // Overwrites the whole struct; the age is passed by value, so a caller may compute it from the
  // very particle being replaced.
  auto spawn = [&](PlainParticle& p, float age) {
    p = PlainParticle{{random(-12, 12), random(-12, 12), 0},
                      {random(-6, 6), random(-6, 6), random(50, 80)},
                      random(-2, -1),
                      age,
                      1000.0f,
                      random(-1, 1),
                      0.0f,
                      random(24, 32),
                      8.0f,
                      {255, random(200, 240), 96, 255},
                      {200, 40, 0, 0}};
  };
  std::vector<PlainParticle> particles(size_t(kSystems) * kPerSystem);
  // Staggers the ages from 0 to 995 ms within each group of 200, so respawns are spread over the
  // frames, about 160 of the 10,000 in each, instead of all falling in one.
  for (size_t i = 0; i < particles.size(); ++i) spawn(particles[i], float(i % kPerSystem) * 5.0f);
  std::vector<ParticleVertex> vertices(particles.size() * 4);
  const ParticleView view;
  constexpr float dt = 16.0f;
  for (auto _ : state) {
    ParticleVertex* v = vertices.data();
    for (PlainParticle& p : particles) {
      p.age += dt;
      // Carries the overshoot into the new life: 995 + 16 = 1011 restarts at age 11, which keeps
      // the stagger intact.
      if (p.age >= p.life) spawn(p, p.age - p.life);
      const float s = dt / 1000.0f;
      for (int i = 0; i < 3; ++i) p.pos[i] += p.vel[i] * s;
      p.vel[2] += p.gravity * s;
      p.rot += p.spin * s;
      // Fades finish at 500 ms and then hold. At age 250 f is 0.5, so a size starting at 24 has
      // shrunk to 16.
      const float f = std::min(p.age / 500.0f, 1.0f);
      const float size = p.size0 + (p.size1 - p.size0) * f;
      uint32_t colour = 0;
      // Packs alpha into the top byte, then red, green and blue: an unfaded 255, 200, 96, 255
      // gives 0xFFFFC860.
      for (int c = 0; c < 4; ++c)
        colour |= uint32_t(p.colour0[c] + (p.colour1[c] - p.colour0[c]) * f) << (c == 3 ? 24 : 16 - 8 * c);
      // Turns the view's axes by the particle's rotation and scales them. The corners lie at plus
      // and minus one axis, so a quad's side is twice the size.
      const float cs = std::cos(p.rot) * size, sn = std::sin(p.rot) * size;
      float right[3], up[3];
      for (int i = 0; i < 3; ++i) {
        right[i] = view.x_axis[i] * cs + view.y_axis[i] * sn;
        up[i] = view.y_axis[i] * cs - view.x_axis[i] * sn;
      }
      static constexpr float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& k : corner) {
        for (int i = 0; i < 3; ++i) v->pos[i] = p.pos[i] + right[i] * k[0] + up[i] * k[1];
        v->diffuse = colour;
        v->u = (k[0] + 1) * 0.5f;
        v->v = (k[1] + 1) * 0.5f;
        ++v;
      }
    }
    benchmark::DoNotOptimize(vertices.data());
    // Makes the compiler treat the vertex writes as observable, so that they are not dropped as
    // dead stores.
    benchmark::ClobberMemory();
  }
  state.counters["live"] = double(particles.size());
  state.counters["systems"] = kSystems;
}
BENCHMARK(BM_ParticleFrameBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv, 9, {{"particles", "BM_ParticleFrameBaseline", "BM_ParticleFrame"}});
}
