// The aim lock search: `PlayerController::find_aim_target` among 500 units standing on the sample
// valley around the hero (two armies within 2500 of the village's centre), the aim camera at his eye
// turned to 64 headings in turn, against a plain loop over the same units that computes the same
// corridor distances with the same hostility, kind and life tests. Counters: the median and 99th
// percentile of one search in nanoseconds; the ratio line prints the loop's time over the search's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/valley_search.h"
#include "control/char_move_settings.h"
#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "foundation/misc.h"
#include "nations/nation_array.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"

namespace {

constexpr int UNITS = 500, SEARCHES = 6400, HEADINGS = 64;
constexpr float PI = 3.14159265358979f;
bool ready = false;

bool set_up() {
  if (ready) return true;
  if (!valley::start_at_war()) return false;
  UnitType soldier;
  soldier.hit_points = 100;
  soldier.height = 180;
  unit_res.add(std::move(soldier));
  UnitType horse;
  horse.hit_points = 100;
  horse.kind = UNIT_KIND_HORSE;
  unit_res.add(std::move(horse));
  CharMoveSettings::aim_radius = 20.0f;
  CharMoveSettings::aim_max_distance = 2500.0f;
  CharMoveSettings::aim_height = 30.0f;
  // The hero first, at the village's centre; the others around him, a few dead, some horses.
  for (int i = 0; i < UNITS; ++i) {
    Unit& u = *unit_array[unit_array.add(int16_t(i > 0 && misc.random(10) == 0 ? 2 : 1))];
    u.hit_point = i > 0 && misc.random(25) == 0 ? 0 : 100;
    u.position =
        i == 0 ? D3DVECTOR{valley::VILLAGE[0], valley::VILLAGE[1], 150} : valley::around(valley::VILLAGE);
    u.set_nation(int16_t(i == 0 || misc.random(3) == 0 ? 1 : 2));
  }
  player_controller.unit_recno = 1;
  player_controller.mode = 3;
  camera_manager.motions = new CameraMotion[CameraManager::MODES];
  for (int i = 0; i < CameraManager::MODES; ++i) camera_manager.motions[i].init();
  ready = true;
  return true;
}

// The aim camera at the hero's eye, turned to heading `k` of HEADINGS.
void aim_at(int k) {
  CameraView v;
  v.target = unit_array[1]->position + D3DVECTOR{0, 0, 70};
  v.heading = 2.0f * PI * float(k) / float(HEADINGS) - PI;
  v.pitch = 0.05f;
  v.distance = 0.0f;
  camera_manager.camera(1).start(v, v, 0);
}

// The same corridor over the same units, written out as a plain loop.
int32_t plain_loop() {
  const Unit& hero = *unit_array[1];
  const CameraView v = camera_manager.camera(1).get_target();
  const D3DVECTOR dir{std::cos(v.pitch) * std::cos(v.heading), std::cos(v.pitch) * std::sin(v.heading),
                      -std::sin(v.pitch)};
  float best = CharMoveSettings::aim_max_distance;
  int32_t result = 0;
  for (int32_t r = unit_array.size(); r >= 2; --r) {
    const Unit& u = *unit_array[r];
    if (u.is_dead() || !u.is_hostile_to(int16_t(hero.recno))) continue;
    const UnitType* t = unit_res[u.unit_type];
    if (t->kind == UNIT_KIND_HORSE) continue;
    const D3DVECTOR c = u.position + D3DVECTOR{0, 0, float(t->height) / 2.0f} - v.target;
    const float d2 = c.x * c.x + c.y * c.y + c.z * c.z, along = c.x * dir.x + c.y * dir.y + c.z * dir.z;
    const float lateral = std::sqrt(std::max(0.0f, d2 - along * along)), d = std::sqrt(d2);
    if (d / 100.0f + CharMoveSettings::aim_radius >= lateral && d < best) best = d, result = r;
  }
  return result;
}

template <typename Search>
void run(benchmark::State& state, Search search) {
  valley::sweep(
      state, set_up, SEARCHES, [](int i) { aim_at(i % HEADINGS); }, search);
}

void BM_AimTarget(benchmark::State& state) {
  run(state, [] { return player_controller.find_aim_target(); });
}
BENCHMARK(BM_AimTarget)->Unit(benchmark::kMillisecond);

void BM_PlainCorridorLoop(benchmark::State& state) {
  run(state, [] { return plain_loop(); });
}
BENCHMARK(BM_PlainCorridorLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("aim target", "BM_PlainCorridorLoop", "BM_AimTarget");
  benchmark::Shutdown();
  unit_array.clear();
  nation_array.deinit();
  delete[] camera_manager.motions;
  camera_manager.motions = nullptr;
  return 0;
}
