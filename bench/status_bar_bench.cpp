// The units' life bars for one frame: 300 units of two nations at war standing in an active world's
// scene, seen by a camera above them, each with its bar built and shown; every frame each unit's hit
// points change and `UnitStatusBar::update` runs for it (the show checks, the move, the fill's two
// vertex pairs, the distance scale and the sizes). The baseline is a plain loop over the same bar
// sprites that moves each one, sets the same two vertex pairs of each fill quad and the same sizes
// from the same distance scale. The time per iteration is one frame's; the ratio line prints the
// bars' time over the plain loop's (the goal: at most 0.3 ms, within 1.5x).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "engine3d/vertex_records.h"
#include "flow/wiring.h"
#include "foundation/v3d_lib.h"
#include "gui/quad_sprite.h"
#include "models/actor.h"
#include "models/plane.h"
#include "nations/nation_array.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/unit_status_bar.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"
#include "world/world.h"

namespace {

constexpr int UNITS = 300;

World* world = nullptr;
Camera camera;
std::deque<Actor> bodies;
int frame = 0;

// The vector-math library lies in the build folder above the program's (or in TESS_BIN_DIR).
void set_up() {
  if (world) return;
  namespace fs = std::filesystem;
  const char* bin = std::getenv("TESS_BIN_DIR");
  const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path();
  if (!v3d_lib.open((bin ? fs::path(bin) : exe.parent_path()).string() + "/")) std::abort();
  wire_services();
  units_imports.controlled_unit = [] { return int32_t{0}; };
  BBox b;
  b.min = {0.0f, 0.0f, -5000.0f};
  b.max = {8000.0f, 8000.0f, 5000.0f};
  world = new World();
  world->init(1, "BARS\\BARS", nullptr, &b);
  world->nodes_read = 1;
  world->activate();
  for (int n = 1; n <= 2; ++n) nation_array.create(n);
  nation_array[1]->set_relation_status(2, RELATION_WAR, false);
  UnitType t;
  t.unit_class = UNIT_LIGHT_INFANTRY;
  t.hit_points = 1000;
  t.trigger_mask = 0xFFFFFFFFu;
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  camera.init();
  camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
  CameraView v;
  v.target = {1000.0f, 1000.0f, 0.0f};
  v.distance = 900.0f;
  camera.set_view(v);
  camera.update_projection();
  camera_manager.show_status_bars = camera_manager.show_name_labels = 1;
  // A block of 20 x 15 soldiers, 40 apart, the two nations in alternate rows.
  for (int i = 0; i < UNITS; ++i) {
    Unit& u = *unit_array[unit_array.add(type)];
    u.world = world;
    u.position = {800.0f + float(i % 20) * 40.0f, 700.0f + float(i / 20) * 40.0f, 0.0f};
    u.set_nation(int16_t(1 + (i / 20) % 2));
    u.update_tier = 1;
    u.ai_controlled = 1;
    u.hit_point = 1000;
    u.actor = &bodies.emplace_back();
    u.status_bar = std::make_unique<UnitStatusBar>();
    u.status_bar->init(u.recno);
    if (!u.status_bar->bar_sprite) std::abort();  // every unit here qualifies for a bar
  }
}

// Each frame the hit points change, so that every fill moves.
void wound(Unit& u) {
  u.hit_point = 100 + (u.recno * 7 + frame * 13) % 900;
}

void BM_StatusBars(benchmark::State& state) {
  set_up();
  for (auto _ : state) {
    ++frame;
    for (int32_t r = 1; r <= UNITS; ++r) {
      Unit& u = *unit_array[r];
      wound(u);
      u.status_bar->update(camera);
    }
  }
}
BENCHMARK(BM_StatusBars)->Unit(benchmark::kMicrosecond);

// The same sprites moved and resized by hand, and the same fill vertices set.
void BM_PlainBarLoop(benchmark::State& state) {
  set_up();
  using B = UnitStatusBar;
  for (auto _ : state) {
    ++frame;
    for (int32_t r = 1; r <= UNITS; ++r) {
      Unit& u = *unit_array[r];
      wound(u);
      QuadSprite& s = *u.status_bar->bar_sprite;
      const float at[3] = {u.position.x, u.position.y, u.position.z + B::bar_height(u)};
      s.set_position(at[0], at[1], at[2]);
      Vertex24* v = reinterpret_cast<Vertex24*>(s.plane()->get_vertices(nullptr));
      const float w = (v[2].position.y - B::FILL_RIGHT) - (v[0].position.y + B::FILL_LEFT);
      const float f = float(u.hit_point) / float(u.max_hit_point());
      for (int q = 0; q < 2; ++q) {
        Vertex24* fill = v + 4 + 4 * q;
        fill[2].position.y = v[0].position.y + B::FILL_LEFT + f * w;
        fill[3].position.y = v[1].position.y + B::FILL_LEFT + f * w;
        fill[2].tex.u = fill[3].tex.u = B::FILL_U * f;
      }
      s.plane()->mark_changed(Plane::CHANGE_VERTICES);
      float far = 0.0f;
      const float scale = B::distance_scale(camera, at, &far);
      s.set_height(0.06f * scale);
      s.set_width(0.24f * scale);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainBarLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("bars over plain", "BM_StatusBars", "BM_PlainBarLoop");
  benchmark::Shutdown();
  // The bars leave the scene before it goes, the units before their tables.
  for (int32_t r = 1; r <= unit_array.size(); ++r)
    if (Unit* u = unit_array[r]) u->status_bar.reset(), u->actor = nullptr;
  unit_array.clear();
  camera.deinit();
  if (world) world->deinit();
  nation_array.deinit();
  return 0;
}
