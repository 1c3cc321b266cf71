// Planning the walks of 100 units of the sample valley's village: half of them to the keep's gate
// (in the next scene: the coarse path over the area's walk area with the stretch in the village's
// scene searched again), half beyond the scene to the valley's far east, and every tenth along the
// village's lanes track. Against the same searches called directly for the same points: the
// coarse search, the scene search of the same stretch, the track search. The ratio is printed at
// the end. Run it from anywhere: it reads the sample data folder (TESS_DATA_DIR, else "data"
// beside it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "flow/wiring.h"
#include "foundation/v3d_lib.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "physics/track_res.h"
#include "physics/waypoint_list.h"
#include "platform/os/dynlib.h"
#include "units/unit.h"
#include "units/unit_constants.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

constexpr int UNITS = 100;
constexpr int LIMIT = 2000;
constexpr float COARSE = 32.0f;

// One unit's walk and what the direct searches are given for it.
struct Walk {
  D3DVECTOR from, to;
  bool track = false;
  // The scene stretch of a coarse path, scene coordinates; none when the path has none.
  bool stretch = false;
  D3DVECTOR stretch_from, stretch_to;
};

struct Setup {
  std::unique_ptr<World> world;
  WorldScene* scene = nullptr;
  std::unique_ptr<PathSpace> walk;
  std::unique_ptr<TrackRes> tracks;
  int32_t lanes = 0;
  std::vector<std::unique_ptr<Unit>> units;
  std::vector<Walk> walks;
};

Setup* setup = nullptr;

void place(Unit& u, const Walk& w) {
  u.reset_path();
  u.position = w.from;
  u.track_recno = w.track ? setup->lanes : 0;
}

bool prepare() {
  const char* bin = std::getenv("TESS_BIN_DIR");
  const std::string folder = bin ? std::string(bin) + "/" : executable_folder() + "../";
  if (!v3d_lib.is_loaded() && !v3d_lib.open(folder)) return false;
  const char* dir = std::getenv("TESS_DATA_DIR");
  if (chdir(dir ? dir : "data") != 0) return false;
  wire_services();
  unit_constants::body_r = 40;
  unit_constants::init_w_c = 3;
  setup = new Setup;
  setup->world = std::make_unique<World>();
  setup->world->init(1, "VALLEY\\VALLEY", nullptr, nullptr);
  setup->world->activate();
  if (!setup->world->path_space || setup->world->path_space->polygon_count() == 0) return false;
  physis_sys.create();
  // The village's scene with its walk area and tracks, as its load leaves them.
  const D3DVECTOR village{10500, 12500, 120};
  for (int i = 1; i <= setup->world->scene_count(); ++i)
    if (setup->world->scene(i)->box.contains(D3DVECTOR{village.x, village.y, 0}))
      setup->scene = setup->world->scene(i);
  WorldScene* s = setup->scene;
  if (!s) return false;
  setup->walk = std::make_unique<PathSpace>();
  if (!setup->walk->load(s->file_name(".PFD").c_str())) return false;
  setup->tracks = std::make_unique<TrackRes>();
  setup->tracks->load(s->file_name(".trk").c_str());
  setup->lanes = setup->tracks->find_track("village");
  if (!setup->lanes) return false;
  s->path_space_1 = s->path_space_2 = setup->walk.get();
  s->track_res = setup->tracks.get();
  s->state = WorldScene::LOADED;

  for (int i = 0; i < UNITS; ++i) {
    auto u = std::make_unique<Unit>();
    u->ai_controlled = 1;
    u->world = setup->world.get();
    u->world_scene = s;
    u->wait_limit = 3;
    Walk w;
    w.from = D3DVECTOR{village.x - 600 + float(i % 10) * 120, village.y - 600 + float(i / 10) * 120, 120};
    w.track = i % 10 == 0;
    w.to = w.track ? D3DVECTOR{11600, 13400, 120}
           : i % 2 ? D3DVECTOR{9000, 20000, 300}
                   : D3DVECTOR{28000, 18500, 120};
    // What the planner searched in the scene for this unit, taken from its own coarse path.
    place(*u, w);
    u->move_to(w.to.x, w.to.y, w.to.z, LIMIT);
    if (!w.track && u->path_b.size() > 0) {
      int first = -1, last = -1;
      for (int k = 0; k <= u->path_b.size(); ++k) {
        const Waypoint* p = u->path_b.point(k);
        const bool in = s->box.contains(D3DVECTOR{p->x, p->y, 0});
        if (in && first < 0) first = last = k;
        if (in && first >= 0 && last == k - 1) last = k;
      }
      if (first >= 0) {
        if (last == first && first + 1 <= u->path_b.size()) last = first + 1;
        const Waypoint* a = u->path_b.point(first);
        const Waypoint* b = u->path_b.point(last);
        w.stretch = true;
        w.stretch_from = D3DVECTOR{a->x - float(s->origin_x), a->y - float(s->origin_y), a->z};
        w.stretch_to = D3DVECTOR{b->x - float(s->origin_x), b->y - float(s->origin_y), b->z};
      }
    }
    setup->units.push_back(std::move(u));
    setup->walks.push_back(w);
  }
  return true;
}

void BM_MoveTo(benchmark::State& state) {
  int64_t waypoints = 0;
  for (auto _ : state) {
    for (int i = 0; i < UNITS; ++i) {
      Unit& u = *setup->units[size_t(i)];
      place(u, setup->walks[size_t(i)]);
      const Walk& w = setup->walks[size_t(i)];
      benchmark::DoNotOptimize(u.move_to(w.to.x, w.to.y, w.to.z, LIMIT));
      waypoints += u.path.size();
    }
  }
  state.counters["waypoints"] = double(waypoints) / double(state.iterations());
}
BENCHMARK(BM_MoveTo)->Unit(benchmark::kMicrosecond);

void BM_SearchesAlone(benchmark::State& state) {
  WaypointList coarse, fine, track;
  PathSpace& area = *setup->world->path_space;
  for (auto _ : state) {
    for (const Walk& w : setup->walks) {
      if (w.track) {
        const float from[3] = {w.from.x, w.from.y, w.from.z}, to[3] = {w.to.x, w.to.y, w.to.z};
        track.clear();
        benchmark::DoNotOptimize(setup->tracks->find_path(track, setup->lanes, from, to, LIMIT));
        continue;
      }
      benchmark::DoNotOptimize(area.find_path(w.from.x / COARSE, w.from.y / COARSE, w.from.z / COARSE,
                                              w.to.x / COARSE, w.to.y / COARSE, w.to.z / COARSE, coarse,
                                              40.0f / COARSE, 0, LIMIT, 0.0f, 0.0f, -1.0f));
      if (w.stretch)
        benchmark::DoNotOptimize(setup->walk->find_path(w.stretch_from.x, w.stretch_from.y, w.stretch_from.z,
                                                        w.stretch_to.x, w.stretch_to.y, w.stretch_to.z, fine,
                                                        80.0f, 0, LIMIT, 0.0f, 0.0f, -1.0f));
    }
  }
}
BENCHMARK(BM_SearchesAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!prepare()) {
    std::fprintf(stderr, "unit_move_bench: the sample valley's walk areas and tracks are missing\n");
    return 1;
  }
  return run_with_ratios(argc, argv, 9, {{"move planning", "BM_SearchesAlone", "BM_MoveTo"}});
}
