// Posing 500 figures of 30 bones once each, as one frame of a crowded battle: every figure's Frames
// get their local matrices from its animation (key search with the figure's key cache,
// interpolation, matrices) and then their world matrices. Against a plain baseline doing the same
// matrix work on flat arrays with the keys already known. On one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "engine3d/frame.h"
#include "engine3d/math3d.h"
#include "foundation/v3d_lib.h"
#include "models/anim_def.h"
#include "models/plane.h"

namespace {

constexpr int kFigures = 500;
constexpr int kBones = 30;
constexpr int kKeys = 61;           // one key every 33.3 ms
constexpr float kLength = 2000.0f;  // the looping action, in ms
constexpr float kFrameMs = 16.0f;   // game time per drawn frame
constexpr float kSpacing = kLength / float(kKeys - 1);

// The vector-math library from TESS_BIN_DIR, else from the folder above this program.
bool setup() {
  static const bool ready = [] {
    namespace fs = std::filesystem;
    const char* bin = std::getenv("TESS_BIN_DIR");
    const fs::path dir = bin ? fs::path(bin) : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    return v3d_lib.open(dir.string() + "/") != 0;
  }();
  return ready;
}

// A humanoid-like tree: each bone hangs from one listed before it.
int parent_of(int i) {
  return i == 0 ? -1 : (i - 1) / 2;
}

AnimKey random_key(std::mt19937& rng, float time) {
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  D3DXQUATERNION q{d(rng), d(rng), d(rng), d(rng) + 2.0f};
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  q = {q.x / n, q.y / n, q.z / n, q.w / n};
  AnimKey k;
  k.set(time, q, D3DVECTOR{d(rng) * 10, d(rng) * 10, d(rng) * 10});
  return k;
}

// One animation, and per figure its plane, key cache and start time.
struct Crowd {
  AnimDef anim;
  std::vector<std::unique_ptr<Plane>> planes;
  std::vector<std::vector<int32_t>> cursors;
  std::vector<const AnimDef*> owners;
  std::vector<float> offsets;
  float now = 0;

  Crowd() {
    std::mt19937 rng(11);
    AnimAction a{};
    std::snprintf(a.action_id, sizeof a.action_id, "%s", "LOOP");
    a.start = 0;
    a.end = kLength;
    anim.actions = {a};
    anim.action_count = 1;
    anim.bone_count = kBones;
    anim.tracks.resize(kBones);
    for (AnimTrack& t : anim.tracks)
      for (int k = 0; k < kKeys; ++k) t.keys.push_back(random_key(rng, float(k) * kSpacing));
    anim.sort_actions();
    anim.load_state = 2;
    for (int f = 0; f < kFigures; ++f) {
      auto p = std::make_unique<Plane>(1, 0);
      p->init(0, 0, 1, kBones);
      for (int i = 1; i < kBones; ++i) p->frames[i].set_parent(&p->frames[parent_of(i)]);
      planes.push_back(std::move(p));
      cursors.emplace_back(kBones, -1);
      owners.push_back(nullptr);
      offsets.push_back(float(f) * 37.0f);
    }
  }
};

// The baseline: keys found by index, interpolated and turned into local and world matrices.
struct FlatCrowd {
  std::vector<AnimKey> keys;  // bone-major, kKeys per bone
  std::vector<D3DMATRIX> local, world;

  explicit FlatCrowd(const AnimDef& anim)
      : local(size_t(kFigures) * kBones), world(size_t(kFigures) * kBones) {
    for (const AnimTrack& t : anim.tracks) keys.insert(keys.end(), t.keys.begin(), t.keys.end());
  }
};

void BM_PoseFiguresBaseline(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no math library");
  Crowd crowd;
  FlatCrowd flat(crowd.anim);
  for (auto _ : state) {
    crowd.now += kFrameMs;
    for (int f = 0; f < kFigures; ++f) {
      const float t = std::fmod(crowd.now + crowd.offsets[size_t(f)], kLength);
      const int lo = std::min(int(t / kSpacing), kKeys - 2);
      const float factor = (t - float(lo) * kSpacing) / kSpacing;
      D3DMATRIX* local = &flat.local[size_t(f) * kBones];
      D3DMATRIX* world = &flat.world[size_t(f) * kBones];
      for (int b = 0; b < kBones; ++b) {
        const AnimKey* k = &flat.keys[size_t(b) * kKeys + size_t(lo)];
        AnimKey::lerp(k[0], k[1], factor).to_matrix(local[b]);
        const int p = parent_of(b);
        if (p < 0)
          world[b] = local[b];
        else
          matrix_multiply(world[b], local[b], world[p]);
      }
    }
    benchmark::DoNotOptimize(flat.world.data());
    benchmark::ClobberMemory();
  }
  state.counters["figures"] = kFigures;
  state.counters["bones"] = kBones;
}

// One frame of the game: each figure posed with its key cache, then its world matrices.
void pose_crowd(Crowd& crowd, bool cached) {
  crowd.now += kFrameMs;
  for (int f = 0; f < kFigures; ++f) {
    Plane& p = *crowd.planes[size_t(f)];
    const float t = crowd.now + crowd.offsets[size_t(f)];
    crowd.anim.evaluate_pose(&p, 1, 0, t, 1, nullptr, 0, nullptr, 0,
                             cached ? &crowd.owners[size_t(f)] : nullptr,
                             cached ? crowd.cursors[size_t(f)].data() : nullptr);
    for (int b = 0; b < kBones; ++b) benchmark::DoNotOptimize(p.frames[b].get_world_matrix());
  }
}

void BM_PoseFigures(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no math library");
  Crowd crowd;
  for (auto _ : state) pose_crowd(crowd, true);
  state.counters["figures"] = kFigures;
  state.counters["bones"] = kBones;
}

// Without the key cache every key search starts over.
void BM_PoseFiguresWithoutKeyCache(benchmark::State& state) {
  if (!setup()) return state.SkipWithError("no math library");
  Crowd crowd;
  for (auto _ : state) pose_crowd(crowd, false);
  state.counters["figures"] = kFigures;
  state.counters["bones"] = kBones;
}

}  // namespace

BENCHMARK(BM_PoseFiguresBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoseFigures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoseFiguresWithoutKeyCache)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
