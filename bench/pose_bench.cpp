// Posing 500 figures of 30 bones once each, as one frame of a crowded battle: every figure's Frames
// get their local matrices from its animation (key search with the figure's key cache,
// interpolation, matrices) and then their world matrices. Against a plain baseline doing the same
// arithmetic on flat arrays with the keys already known: its own spherical interpolation, rotation
// matrices and products, none of the game's code. Repetitions interleave the sides; the ratio is
// printed at the end. On one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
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

// The baseline's keys: a rotation and a translation, flat.
struct PlainKey {
  float q[4];  // x, y, z, w
  float t[3];
};
using PlainMatrix = float[4][4];

// Spherical interpolation along the shorter arc, linear when the two are almost the same.
void plain_slerp(const float* a, const float* b, float f, float* out) {
  float cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  float sign = 1.0f;
  if (cosine < 0) cosine = -cosine, sign = -1.0f;
  float wa = 1.0f - f, wb = f;
  if (cosine < 0.9999f) {
    const float angle = std::acos(cosine), inv = 1.0f / std::sin(angle);
    wa = std::sin(wa * angle) * inv;
    wb = std::sin(wb * angle) * inv;
  }
  for (int i = 0; i < 4; ++i) out[i] = wa * a[i] + sign * wb * b[i];
}

// Row vectors: the rotation in the upper 3 x 3, the translation in the last row.
void plain_matrix(const float* q, const float* t, PlainMatrix& m) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  m[0][0] = 1 - 2 * (y * y + z * z), m[0][1] = 2 * (x * y + z * w), m[0][2] = 2 * (x * z - y * w),
  m[0][3] = 0;
  m[1][0] = 2 * (x * y - z * w), m[1][1] = 1 - 2 * (x * x + z * z), m[1][2] = 2 * (y * z + x * w),
  m[1][3] = 0;
  m[2][0] = 2 * (x * z + y * w), m[2][1] = 2 * (y * z - x * w), m[2][2] = 1 - 2 * (x * x + y * y),
  m[2][3] = 0;
  m[3][0] = t[0], m[3][1] = t[1], m[3][2] = t[2], m[3][3] = 1;
}

void plain_product(const PlainMatrix& a, const PlainMatrix& b, PlainMatrix& out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
}

// The baseline: keys found by index, interpolated and turned into local and world matrices.
struct FlatCrowd {
  std::vector<PlainKey> keys;  // bone-major, kKeys per bone
  std::vector<PlainMatrix> local, world;

  explicit FlatCrowd(const AnimDef& anim)
      : local(size_t(kFigures) * kBones), world(size_t(kFigures) * kBones) {
    for (const AnimTrack& t : anim.tracks)
      for (const AnimKey& k : t.keys)
        keys.push_back(PlainKey{{k.rotation.x, k.rotation.y, k.rotation.z, k.rotation.w},
                                {k.translation.x, k.translation.y, k.translation.z}});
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
      PlainMatrix* local = &flat.local[size_t(f) * kBones];
      PlainMatrix* world = &flat.world[size_t(f) * kBones];
      for (int b = 0; b < kBones; ++b) {
        const PlainKey* k = &flat.keys[size_t(b) * kKeys + size_t(lo)];
        float q[4], v[3];
        plain_slerp(k[0].q, k[1].q, factor, q);
        for (int i = 0; i < 3; ++i) v[i] = k[0].t[i] * (1 - factor) + k[1].t[i] * factor;
        plain_matrix(q, v, local[b]);
        const int p = parent_of(b);
        if (p < 0)
          std::copy(&local[b][0][0], &local[b][0][0] + 16, &world[b][0][0]);
        else
          plain_product(local[b], world[p], world[b]);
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

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv, 9,
                         {{"pose", "BM_PoseFiguresBaseline", "BM_PoseFigures"},
                          {"pose uncached", "BM_PoseFiguresBaseline", "BM_PoseFiguresWithoutKeyCache"}});
}
