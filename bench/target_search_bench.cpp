// The target search: 10,000 searches among 500 units standing on the sample valley (two armies of
// five nations around the village and the keep, within 2500 of their centres), and among 2000 at the
// same density (within 5000), each unit's body in
// the scene sector of 1000 x 1000 under it and the searchers drawn in the scene, every filter ("E",
// "S", "F", "P", "O" and every candidate) with every attack behaviour in turn, against a brute-force
// scan of the same units that weighs every unit of the map area with the same tests and choice rules.
// Both sides start from the same seed. Counters: the median and 99th percentile of one search in
// nanoseconds; the ratio lines print scan time over search time, and the 2000 units' search time
// over the 500 units'.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/valley_search.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/misc.h"
#include "models/actor.h"
#include "nations/nation_array.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/light_occlusion.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

constexpr int NATIONS = 5;
// The searches of a pass: 10,000, or 1000 in a brief run (a minimum time under a tenth of a second on
// the command line, as the test run gives).
int searches = 10000;
int units_now = 0;
constexpr const char* FILTERS[] = {"E", "S", "F", "P", "O", "X"};
constexpr int FILTER_COUNT = 6, BEHAVIOURS = 5;
constexpr int32_t RANGES[] = {0, 800, 1600, 2500};

World* world = nullptr;
std::deque<Actor> bodies;
constexpr float AREA = 32000.0f, SECTOR = 1000.0f;
constexpr int SECTORS = int(AREA / SECTOR);
std::vector<SceneSector*> sectors;

// The world active with one scene over the valley, cut into sectors of SECTOR x SECTOR.
WorldScene* make_scene() {
  BBox b;
  b.min = {0.0f, 0.0f, -5000.0f};
  b.max = {AREA, AREA, 5000.0f};
  world = new World();
  world->init(1, "VALLEY\\VALLEY", nullptr, &b);
  world->nodes_read = 1;
  world->activate();
  WorldScene* ws = world->scene(world->add_scenes(1));
  ws->box = b;
  Scene& scene = *world->engine_scene();
  scene.clear(&b);
  for (int y = 0; y < SECTORS; ++y)
    for (int x = 0; x < SECTORS; ++x) {
      BBox cell;
      cell.min = {float(x) * SECTOR, float(y) * SECTOR, -5000.0f};
      cell.max = {float(x + 1) * SECTOR, float(y + 1) * SECTOR, 5000.0f};
      SceneSector* sector = scene.add_sector();
      sector->init(cell);
      sectors.push_back(sector);
    }
  scene.build_tree();
  return ws;
}

// The units leave their sectors and the array.
void clear_units() {
  for (SceneSector* sector : sectors) sector->remove_all_actors();
  for (int32_t r = 1; r <= unit_array.size(); ++r)
    if (Unit* u = unit_array[r]) u->world_scene = nullptr, u->scene_sector = nullptr;
  unit_array.clear();
  bodies.clear();
}

void stand_units(int units);

void set_up(int units) {
  if (units_now == units) return;
  if (world) {
    clear_units();
    stand_units(units);
    return;
  }
  valley::start(NATIONS);
  // Nations 1 and 2 against 3 and 4; 5 stands aside.
  for (int a : {1, 2})
    for (int b : {3, 4}) nation_array[a]->set_relation_status(b, RELATION_WAR, false);
  nation_array[1]->set_relation_status(2, RELATION_ALLIANCE, false);
  for (int16_t c = UNIT_CITIZEN; c <= UNIT_CART; ++c) {
    UnitType t;
    t.unit_class = c;
    t.hit_points = 100;
    t.trigger_mask = 0x1 | (c == UNIT_SIEGE_WEAPON ? 0x40 : 0);
    unit_res.add(std::move(t));
  }
  make_scene();
  stand_units(units);
  units_imports.controlled_unit = [] { return int32_t{2}; };
}

void stand_units(int units) {
  units_now = units;
  WorldScene* ws = world->scene(1);
  misc.set_seed(1977);
  // The same density at every count: the armies' squares grow with the root of the count.
  const float half = 2500.0f * std::sqrt(float(units) / 500.0f);
  const float* centres[2] = {valley::VILLAGE, valley::KEEP};
  for (int i = 0; i < units; ++i) {
    const int side = i % 2;
    Unit& u = *unit_array[unit_array.add(int16_t(1 + misc.random(UNIT_CART + 1)))];
    u.world = world;
    u.position = {centres[side][0] + misc.random_float(-half, half),
                  centres[side][1] + misc.random_float(-half, half), 120.0f + misc.random_float(0, 200)};
    u.facing = misc.random_float(0, 6.28f);
    u.set_nation(int16_t(i % 25 == 0 ? 5 : 1 + side * 2 + misc.random(2)));
    u.invincible = misc.random(20) == 0;
    u.rank = misc.random(4);
    // The body stands in the sector under the unit, which the search and the sight test read.
    const int sx = int(u.position.x / SECTOR), sy = int(u.position.y / SECTOR);
    SceneSector* sector = sectors[size_t(sy * SECTORS + sx)];
    Actor& a = bodies.emplace_back();
    a.kind = Actor::KIND_UNIT;
    a.owner = &u;
    sector->add_actor(&a);
    u.world_scene = ws;
    u.scene_sector = sector;
  }
}

// ---- the brute-force scan --------------------------------------------------------------------------

bool scan_filter(const Unit& s, const Unit& c, char kind) {
  const UnitType* t = unit_res[c.unit_type];
  switch (kind) {
    case 'E':
      return s.is_hostile_to(c.recno) && t && t->unit_class != UNIT_SIEGE_WEAPON && c.prisoner != 2 &&
             (t->trigger_mask & 0x1);
    case 'S':
      return t && t->unit_class == UNIT_SIEGE_WEAPON && (t->trigger_mask & 0x40) && s.is_hostile_to(c.recno);
    case 'F':
      return s.is_allied_with(c.recno);
    case 'P':
      return c.recno == units_imports.controlled_unit();
    case 'O':
      return c.invincible != 0;
    default:
      return true;
  }
}

// Every unit of the map area weighed, without a box or a candidate limit.
int32_t scan(Unit& s, const char* filter, int32_t range) {
  if (range == 0) range = 1600;
  const char kind = filter[0];
  const UnitType* own = unit_res[s.unit_type];
  int32_t chosen = 0, chosen_value = 0;
  float chosen_d2 = 0;
  bool chosen_archer = false;
  for (int32_t r = 1; r <= unit_array.size(); ++r) {
    const Unit* c = unit_array[r];
    if (!c || c == &s || c->world != s.world || (c->hit_point <= 0 && c->extra_lives <= 0) || c->retreat < 0)
      continue;
    if (!scan_filter(s, *c, kind)) continue;
    if (kind == 'E' || kind == 'S') {
      // The same line of sight as the search, at 0.8 of the type's height.
      const float eye = 0.8f * float(own->height);
      const D3DVECTOR from{s.position.x, s.position.y, s.position.z + eye};
      const D3DVECTOR to{c->position.x, c->position.y, c->position.z + eye};
      if (!scene_line_clear(s.scene_sector->owner, from, to)) continue;
    }
    const UnitType* t = unit_res[c->unit_type];
    float reach = float(range);
    if (t->unit_class == UNIT_CITIZEN && range >= 400) reach /= 1.2f;
    const float dx = c->position.x - s.position.x, dy = c->position.y - s.position.y,
                dz = c->position.z - s.position.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 > reach * reach) continue;
    int32_t value = 0;
    const bool archer = t->unit_class == UNIT_ARCHER || t->unit_class == UNIT_CROSSBOW_MAN;
    if (s.attack_behaviour == 2) value = c->max_hit_point() * c->extra_lives + c->hit_point;
    if (s.attack_behaviour == 3) value = c->rank;
    if (s.attack_behaviour == 5) value = own->target_preference(*t);
    bool take = !chosen;
    if (chosen) switch (s.attack_behaviour) {
        case 1:
          take = d2 < chosen_d2 && misc.random(100) <= 50;
          break;
        case 2:
          take = value < chosen_value && misc.random(100) <= 50;
          break;
        case 3:
          take = value > chosen_value && misc.random(100) <= 50;
          break;
        case 4:
          take = archer != chosen_archer ? archer || d2 * 2 < chosen_d2
                                         : d2 < chosen_d2 && misc.random(100) <= 80;
          break;
        default:
          take = value > chosen_value || (value == chosen_value && d2 < chosen_d2 && misc.random(100) <= 80);
      }
    if (take) chosen = c->recno, chosen_d2 = d2, chosen_value = value, chosen_archer = archer;
  }
  return chosen;
}

// ---- the runs ----------------------------------------------------------------------------------------

template <typename Search>
void run(benchmark::State& state, int units, Search search) {
  set_up(units);
  valley::SearchTimes times(searches);
  for (auto _ : state) {
    misc.set_seed(7);
    for (int i = 0; i < searches; ++i) {
      Unit& s = *unit_array[1 + (i * 37) % units];
      s.attack_behaviour = 1 + (i / FILTER_COUNT) % BEHAVIOURS;
      s.target_recno = 0;
      const char* filter = FILTERS[i % FILTER_COUNT];
      const int32_t range = RANGES[(i / (FILTER_COUNT * BEHAVIOURS)) % 4];
      times.time(i, [&] { return search(s, filter, range); });
    }
  }
  times.report(state);
}

int32_t search(Unit& s, const char* filter, int32_t range) {
  return s.find_target(filter, range, false, 0, 0, 0);
}

void BM_TargetSearch500(benchmark::State& state) {
  run(state, 500, search);
}
BENCHMARK(BM_TargetSearch500)->Unit(benchmark::kMillisecond);

void BM_BruteForceScan500(benchmark::State& state) {
  run(state, 500, scan);
}
BENCHMARK(BM_BruteForceScan500)->Unit(benchmark::kMillisecond);

void BM_TargetSearch2000(benchmark::State& state) {
  run(state, 2000, search);
}
BENCHMARK(BM_TargetSearch2000)->Unit(benchmark::kMillisecond);

void BM_BruteForceScan2000(benchmark::State& state) {
  run(state, 2000, scan);
}
BENCHMARK(BM_BruteForceScan2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0 && std::atof(argv[i] + 21) < 0.1)
      searches = 1000;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("target search 500", "BM_BruteForceScan500", "BM_TargetSearch500");
  reporter.print_ratio("target search 2000", "BM_BruteForceScan2000", "BM_TargetSearch2000");
  reporter.print_ratio("search growth", "BM_TargetSearch2000", "BM_TargetSearch500");
  benchmark::Shutdown();
  // The units go before the tables they read, the bodies before their sectors.
  clear_units();
  if (world) world->deinit();
  nation_array.deinit();
  return 0;
}
