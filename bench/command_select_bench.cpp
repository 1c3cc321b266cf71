// The command mode's box selection: `PlayerController::rts_box_select` over 500 units standing
// around the sample valley's village, once a frame while a box is dragged across the view from high
// above, against a plain loop that builds the same dragged view volume and runs the same six plane
// tests over the same unit positions. Counters: the median and 99th percentile of one frame's
// selection in nanoseconds; the ratio line prints the loop's time over the selection's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/valley_search.h"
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

constexpr int UNITS = 500, FRAMES = 400;
constexpr float PI = 3.14159265358979f;
bool ready = false;

bool set_up() {
  if (ready) return true;
  if (!valley::start_at_war()) return false;
  UnitType soldier;
  soldier.hit_points = 100;
  soldier.unit_class = UNIT_LIGHT_INFANTRY;
  unit_res.add(std::move(soldier));
  // The hero first, at the village's centre; the others around him, a third of them his enemies.
  for (int i = 0; i < UNITS; ++i) {
    Unit& u = *unit_array[unit_array.add(1)];
    u.hit_point = 100;
    u.position =
        i == 0 ? D3DVECTOR{valley::VILLAGE[0], valley::VILLAGE[1], 150} : valley::around(valley::VILLAGE);
    u.set_nation(int16_t(i == 0 || misc.random(3) != 0 ? 1 : 2));
  }
  player_controller.unit_recno = 1;
  player_controller.mode = PlayerController::COMMAND_MODE;
  main_camera.init();
  main_camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
  main_camera.set_planes(10.0f, 16000.0f, 16000.0f);
  // The command view over the village from 2500 back.
  CameraView v;
  v.target = D3DVECTOR{valley::VILLAGE[0], valley::VILLAGE[1], 150};
  v.heading = PI / 2;
  v.pitch = PI / 4;
  v.distance = 2500.0f;
  main_camera.set_view(v);
  ready = true;
  return true;
}

// Frame `i` of the drag: from the upper left toward the lower right and back.
void drag_to(int i) {
  const int step = i % 100 < 50 ? i % 50 : 50 - i % 50;
  player_controller.rts_press_x = 200.0f;
  player_controller.rts_press_y = 150.0f;
  player_controller.rts_mouse_x = 220 + step * 12;
  player_controller.rts_mouse_y = 170 + step * 9;
}

// The same volume and the same six plane tests over the same units, in a plain loop.
int32_t plain_loop() {
  D3DXPLANE planes[6];
  BBox box;
  const PlayerController& c = player_controller;
  PlayerController::rts_drag_volume(c.rts_press_x, c.rts_press_y, float(c.rts_mouse_x), float(c.rts_mouse_y),
                                    planes, box);
  int32_t inside = 0;
  for (int32_t r = unit_array.size(); r >= 1; --r) {
    const Unit& u = *unit_array[r];
    bool in = true;
    for (const D3DXPLANE& p : planes)
      if (plane_distance(p, u.position) < 0.0f) {
        in = false;
        break;
      }
    inside += in;
  }
  return inside;
}

template <typename Select>
void run(benchmark::State& state, Select select) {
  valley::sweep(state, set_up, FRAMES, drag_to, select);
}

void BM_BoxSelect(benchmark::State& state) {
  run(state, [] {
    player_controller.rts_box_select(true);
    return int32_t{player_controller.group_count[0]};
  });
}
BENCHMARK(BM_BoxSelect)->Unit(benchmark::kMillisecond);

void BM_PlainPlaneLoop(benchmark::State& state) {
  run(state, [] { return plain_loop(); });
}
BENCHMARK(BM_PlainPlaneLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("box select", "BM_PlainPlaneLoop", "BM_BoxSelect");
  benchmark::Shutdown();
  unit_array.clear();
  nation_array.deinit();
  main_camera.deinit();
  return 0;
}
