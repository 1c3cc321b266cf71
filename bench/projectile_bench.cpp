// Ballistic aiming: 100,000 launch impulses from `ballistic_velocity` (aims near and far, flat
// first solutions searched for a steeper arc) against a closed-form solution of the same aims that
// finds the same flight time on the same 0.2 s steps without trying them one by one.
// The projectiles' frame: 500 arrows in flight with their trails, stepped by the array's pass,
// against a plain loop over the same records doing the same expiry and range tests and trail follows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "data/item_res.h"
#include "data/model_res.h"
#include "engine3d/scene_sector.h"
#include "flow/wiring.h"
#include "foundation/async_reader.h"
#include "foundation/frame_clock.h"
#include "foundation/game_set.h"
#include "foundation/v3d_lib.h"
#include "items/item_array.h"
#include "items/items_imports.h"
#include "items/throw_item_array.h"
#include "items/throw_parameters.h"
#include "items/unit_equipment.h"
#include "models/actor.h"
#include "models/bone_name_table.h"
#include "physics/physis_sys.h"
#include "platform/os/dynlib.h"
#include "platform/os/os_path.h"
#include "world/weapon_trail.h"

namespace {

constexpr int AIMS = 100000;
constexpr float MASS = 3.0f, MAX_DISTANCE = 6000.0f, SPEED = 60.0f, GRAVITY = 1.5f, ELEVATION = 0.25f;
constexpr int32_t LIFETIME = 8000;
constexpr float G = 9.81f * GRAVITY, METRE = 1.0f / 46.1f;

struct Aim {
  D3DVECTOR from, to;
};

const std::vector<Aim>& aims() {
  static const std::vector<Aim> list = [] {
    std::vector<Aim> a;
    uint32_t s = 12345;
    const auto next = [&] {
      s = s * 1664525u + 1013904223u;
      return float(s >> 8) / float(1u << 24);
    };
    for (int i = 0; i < AIMS; ++i) {
      const float angle = next() * 6.2831853f, dist = 200.0f + next() * 5500.0f;
      a.push_back({{next() * 1000.0f, next() * 1000.0f, next() * 100.0f},
                   {std::cos(angle) * dist, std::sin(angle) * dist, next() * 300.0f - 150.0f}});
    }
    return a;
  }();
  return list;
}

// The same answer in closed form: the first try of the search that is steep enough follows from
// the height the arc must gain, rounded up to the search's 0.2 s steps.
D3DVECTOR closed_form(const D3DVECTOR& from, const D3DVECTOR& to) {
  D3DVECTOR d = to - from;
  const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (dist > MAX_DISTANCE) d = d * (MAX_DISTANCE / dist);
  const float h = std::sqrt(d.x * d.x + d.y * d.y);
  const float required = h >= 800.0f ? ELEVATION : 1.5f * h / 800.0f - 1.5f;
  const auto velocity = [&](float t) {
    return D3DVECTOR{d.x * METRE / t, d.y * METRE / t, (d.z * METRE + G * t * t / 2.0f) / t};
  };
  float t = std::min(dist, MAX_DISTANCE) / SPEED;
  D3DVECTOR v = velocity(t);
  if (v.z / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) < required) {
    const float rise = required * h * METRE / std::sqrt(1.0f - required * required) - d.z * METRE;
    const float exact = rise > 0.0f ? std::sqrt(2.0f * rise / G) : 0.3f;
    const float steps = std::max(std::ceil((exact - 0.1f) / 0.2f - 1e-4f), 1.0f);
    t = std::min(0.1f + 0.2f * steps, float(LIFETIME) / 1000.0f);
    v = velocity(t);
  }
  return v * (MASS * 1000.0f);
}

void BM_BallisticVelocity(benchmark::State& state) {
  const std::vector<Aim>& list = aims();
  float sum = 0.0f;
  for (auto _ : state)
    for (const Aim& a : list)
      sum += ballistic_velocity(a.from, a.to, MASS, MAX_DISTANCE, 0.0f, SPEED, GRAVITY, ELEVATION, 900.0f,
                                LIFETIME)
                 .z;
  benchmark::DoNotOptimize(sum);
  state.counters["solutions"] = double(AIMS);
  state.counters["ns_per_solution"] = benchmark::Counter(
      double(AIMS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BallisticVelocity)->Unit(benchmark::kMillisecond);

void BM_ClosedForm(benchmark::State& state) {
  const std::vector<Aim>& list = aims();
  float sum = 0.0f;
  for (auto _ : state)
    for (const Aim& a : list) sum += closed_form(a.from, a.to).z;
  benchmark::DoNotOptimize(sum);
  state.counters["solutions"] = double(AIMS);
}
BENCHMARK(BM_ClosedForm)->Unit(benchmark::kMillisecond);

constexpr int PROJECTILES = 500;
constexpr uint32_t LAUNCHED_AT = 10000;

// 500 archers on a 25 x 20 grid, each shooting one arrow on its own bearing; the arrows' items stand
// in one scene sector, so that their trails follow them.
struct Volley {
  std::map<int32_t, ShotUnit> shooters;
  std::vector<std::unique_ptr<UnitEquipment>> quivers;
  SceneSector sector;
};
Volley* volley = nullptr;

void shoot_volley() {
  volley = new Volley();
  volley->sector.init(BBox{D3DVECTOR{-20000, -20000, -5000}, D3DVECTOR{20000, 20000, 5000}});
  items_imports.shot_unit = [](int32_t unit, ShotUnit& out) {
    const auto it = volley->shooters.find(unit);
    if (it == volley->shooters.end()) return false;
    out = it->second;
    return true;
  };
  items_imports.set_move_angle = [](int32_t, float) {};
  ProjectileParams& p = projectile_params[ThrowItem::ARROW];
  p = ProjectileParams{};
  p.lifetime = 4000;
  p.range = 1400;
  p.mass = 1.0f;
  p.max_distance = 1400.0f;
  p.force = 600.0f;
  p.trigger_radius = 20.0f;
  p.average_speed = 1844.0f;
  p.gravity = 1.0f;
  ItemInfo arrow;
  arrow.name = "ARROW";
  arrow.type_code = 13;
  arrow.model_folder = "MODEL\\PROP\\";
  arrow.main_model_file = "BOX";
  arrow.main_model = int16_t(model_res.find_or_add("MODEL\\PROP\\", "BOX", 0));
  arrow.blur_vertex_count = 2;
  arrow.blur_vertices[1][0] = -40.0f;
  const int16_t arrow_type = item_res.add(arrow);
  frame_clock.game_ms = LAUNCHED_AT;
  for (int i = 1; i <= PROJECTILES; ++i) {
    auto quiver = std::make_unique<UnitEquipment>();
    quiver->set_ammo_slot(arrow_type, 1, 20);
    ShotUnit& u = volley->shooters[i];
    u.equipment = quiver.get();
    u.type_name = "ARCHER";
    u.height = 100.0f;
    u.position = D3DVECTOR{float((i - 1) % 25) * 300.0f, float((i - 1) / 25) * 300.0f, 0.0f};
    volley->quivers.push_back(std::move(quiver));
    throw_item_array.add(i, 13);
    const float bearing = float(i) * 0.37f;
    throw_item_array.launch_pending(i, 0, D3DVECTOR{std::cos(bearing), std::sin(bearing), 0.05f},
                                    D3DVECTOR{0.0f, 0.0f, 120.0f});
  }
  for (int32_t r = 1; r <= throw_item_array.size(); ++r) {
    ThrowItem* t = throw_item_array[r];
    Item* item = t ? item_array[t->item] : nullptr;
    if (item && item->actor) volley->sector.add_actor(item->actor);
    if (CollisionObject* body = t ? physis_sys.get(t->collision) : nullptr) body->current.resting = 0;
  }
}

int flying() {
  int n = 0;
  for (int32_t r = 1; r <= throw_item_array.size(); ++r) {
    const ThrowItem* t = throw_item_array[r];
    n += t && t->trail && t->trail->active ? 1 : 0;
  }
  return n;
}

void BM_ProjectilePass(benchmark::State& state) {
  for (auto _ : state) {
    frame_clock.game_ms = LAUNCHED_AT + 16;
    throw_item_array.process();
  }
  state.counters["projectiles"] = double(throw_item_array.size());
  state.counters["flying"] = double(flying());
}
BENCHMARK(BM_ProjectilePass)->Unit(benchmark::kMicrosecond);

// The same records, tested as the pass tests them and their trails followed, written as one loop.
void BM_ProjectilePlainLoop(benchmark::State& state) {
  int ended = 0;
  for (auto _ : state) {
    frame_clock.game_ms = LAUNCHED_AT + 16;
    const uint32_t now = frame_clock.game_ms;
    for (int32_t r = throw_item_array.size(); r >= 1; --r) {
      ThrowItem* t = throw_item_array[r];
      if (!t || t->launch_time == 0) continue;
      const Item* item = item_array[t->item];
      const CollisionObject* body = physis_sys.get(t->collision);
      if (t->dead || !item || !body ||
          std::hypot(item->position.x - t->launch_point.x, item->position.y - t->launch_point.y) >
              float(t->range) ||
          body->current.resting || now - t->launch_time > uint32_t(t->lifetime)) {
        ++ended;
        continue;
      }
      if (t->trail) t->trail->follow();
      ended += body->contact ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(ended);
  state.counters["projectiles"] = double(throw_item_array.size());
  state.counters["flying"] = double(flying());
}
BENCHMARK(BM_ProjectilePlainLoop)->Unit(benchmark::kMicrosecond);

// The sample data folder (TESS_DATA_DIR, else the build's "data") and its item models.
bool set_up_world() {
  namespace fs = std::filesystem;
  const char* data = std::getenv("TESS_DATA_DIR");
  fs::current_path(data ? fs::path(data) : fs::path(executable_folder()).parent_path() / "data");
  const char* bin = std::getenv("TESS_BIN_DIR");
  if (!v3d_lib.open(bin ? std::string(bin) + "/" : executable_folder() + "../")) return false;
  async_reader.init();
  bone_name_res.load_built_in();
  os::Path::forget_listings();
  game_set.init();
  game_set.select(game_set.find("STD"));
  model_res.init();
  physis_sys.create();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The layers' services are connected as the program connects them; the archers are the bench's.
  wire_services();
  if (!set_up_world()) {
    std::fprintf(stderr, "projectile_bench: the data folder or the vector-math library is not found\n");
    return 1;
  }
  shoot_volley();
  if (throw_item_array.size() != PROJECTILES || flying() != PROJECTILES) {
    std::fprintf(stderr, "projectile_bench: %d of %d arrows fly\n", flying(), PROJECTILES);
    return 1;
  }
  std::vector<char*> args = bench_arguments(argc, argv, 3);
  argc = int(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  // Both answer the same impulses, so that the ratio compares the same work.
  int differ = 0;
  for (const Aim& a : aims()) {
    const D3DVECTOR s = ballistic_velocity(a.from, a.to, MASS, MAX_DISTANCE, 0.0f, SPEED, GRAVITY, ELEVATION,
                                           900.0f, LIFETIME);
    const D3DVECTOR c = closed_form(a.from, a.to);
    if (std::fabs(s.x - c.x) + std::fabs(s.y - c.y) + std::fabs(s.z - c.z) > 1e-2f * (1.0f + std::fabs(s.z)))
      ++differ;
  }
  printf("aims whose closed form differs from the search: %d of %d\n", differ, AIMS);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("ballistic aiming", "BM_ClosedForm", "BM_BallisticVelocity");
  reporter.print_ratio("projectile pass", "BM_ProjectilePlainLoop", "BM_ProjectilePass");
  // The arrows and their trails go before the globals they use.
  throw_item_array.deinit();
  item_array.deinit();
  delete volley;
  benchmark::Shutdown();
  return 0;
}
