// The unit AI's thinking: 200 (and 800) units of AI types 1 to 5 in two armies on the sample valley's
// ground south of the keep, troops of a captain and nine soldiers in lines 150 apart, the lines of
// the two nations taking turns so that every unit has an enemy in range. Each body stands in the
// scene sector of 1000 x 1000 under it, so the searches walk the sectors and the sight test runs.
// One round is one think of every unit from the same seed; the queues are emptied between rounds,
// outside the measured time. The baseline replays, in a plain loop from the same seed, the searches
// (with their arguments) and the orders a recorded round made through the AI's call seam: the
// difference is the deciding itself. The searches alone are replayed too, for their share. The
// mixed case gives each troop two archers and an autobow crewed by a mover and a firer in place of
// soldiers, and sets two villagers and a pig beside it. The "decisions" counter hashes the recorded
// round (every search with its answer, every order): a change to the searches must leave it alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "ai/unit_ai_calls.h"
#include "ai/unit_script_res.h"
#include "bench/ratio_reporter.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/game_date.h"
#include "models/actor.h"
#include "nations/nation_array.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_crew.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

constexpr float AREA = 32000.0f, SECTOR = 1000.0f;
constexpr int SECTORS = int(AREA / SECTOR);
constexpr int TROOP = 10;                          // a captain and nine soldiers
constexpr float SPACING = 100.0f, LINES = 150.0f;  // between soldiers, between troop lines
constexpr float FIELD_X = 8000.0f, FIELD_Y = 14000.0f;
constexpr uint32_t SEED = 1977;

World* world = nullptr;
WorldScene* scene = nullptr;
std::vector<SceneSector*> sectors;
std::deque<Actor> bodies;
int16_t types[16] = {};  // unit type by AI type
struct Thinker {
  Unit* unit;
  int16_t ai_type;
};
std::vector<Thinker> army;
int populated = 0;
bool populated_mixed = false;

void make_world() {
  wire_services();
  game_info.init(1415, 6, 21);
  nation_array.create(1);
  nation_array.create(2);
  nation_array[1]->set_relation_status(2, RELATION_WAR, false);
  const int16_t classes[6] = {0,
                              UNIT_LIGHT_INFANTRY,
                              UNIT_LIGHT_INFANTRY,
                              UNIT_LIGHT_INFANTRY,
                              UNIT_HEAVY_INFANTRY,
                              UNIT_HEAVY_INFANTRY};
  for (int t = 1; t <= 5; ++t) {
    UnitType type;
    std::snprintf(type.name, sizeof type.name, "AI_TYPE_%d", t);
    type.unit_class = classes[t];
    type.hit_points = 1000;
    type.trigger_mask = 0xFFFFFFFFu;
    types[t] = int16_t(unit_res.add(std::move(type)));
  }
  for (const auto& [t, unit_class] : {std::pair{6, UNIT_ARCHER}, std::pair{9, UNIT_SIEGE_WEAPON},
                                      std::pair{13, UNIT_CITIZEN}, std::pair{15, UNIT_CITIZEN}}) {
    UnitType type;
    std::snprintf(type.name, sizeof type.name, "AI_TYPE_%d", t);
    type.unit_class = unit_class;
    type.hit_points = 1000;
    type.trigger_mask = 0xFFFFFFFFu;
    if (t == 9) {
      type.kind = UNIT_KIND_AUTOBOW;
      for (const auto& [x, role] : {std::pair{-60.0f, CREW_M}, std::pair{50.0f, CREW_F}}) {
        CrewSlot c;
        c.pos[0] = x;
        c.role = role;
        type.crew.push_back(c);
      }
    }
    types[t] = int16_t(unit_res.add(std::move(type)));
  }
  BBox b;
  b.min = {0.0f, 0.0f, -5000.0f};
  b.max = {AREA, AREA, 5000.0f};
  world = new World();
  world->init(1, "VALLEY\\VALLEY", nullptr, &b);
  world->nodes_read = 1;
  world->activate();
  scene = world->scene(world->add_scenes(1));
  scene->box = b;
  Scene& s = *world->engine_scene();
  s.clear(&b);
  for (int y = 0; y < SECTORS; ++y)
    for (int x = 0; x < SECTORS; ++x) {
      BBox cell;
      cell.min = {float(x) * SECTOR, float(y) * SECTOR, -5000.0f};
      cell.max = {float(x + 1) * SECTOR, float(y + 1) * SECTOR, 5000.0f};
      SceneSector* sector = s.add_sector();
      sector->init(cell);
      sectors.push_back(sector);
    }
  s.build_tree();
  units_imports.controlled_unit = [] { return int32_t{0}; };
}

void clear_units() {
  for (SceneSector* sector : sectors) sector->remove_all_actors();
  for (int32_t r = 1; r <= unit_array.size(); ++r)
    if (Unit* u = unit_array[r]) u->world_scene = nullptr, u->scene_sector = nullptr;
  unit_array.clear();
  bodies.clear();
  army.clear();
}

// A unit of the AI type standing at (x, y) with its body in the sector under it.
Unit& place(int16_t ai_type, int16_t nation, float x, float y, float facing) {
  Unit& u = *unit_array[unit_array.add(types[ai_type])];
  u.world = world;
  u.position = {x, y, 120.0f};
  u.facing = facing;
  u.move_angle = facing * 57.29578f;
  u.set_nation(nation);
  u.in_scene = 1;
  u.ai_controlled = 1;
  u.hit_point = 1000;
  u.morale = 50;
  u.accuracy = u.base_accuracy();
  const int sx = int(u.position.x / SECTOR), sy = int(u.position.y / SECTOR);
  SceneSector* sector = sectors[size_t(sy * SECTORS + sx)];
  Actor& a = bodies.emplace_back();
  a.kind = Actor::KIND_UNIT;
  a.owner = &u;
  sector->add_actor(&a);
  u.world_scene = scene;
  u.scene_sector = sector;
  return u;
}

// The AI type of member i of troop t (0 the captain); in the mixed case members 7 to 9 are the
// autobow and its crew, light infantry as every engine's crewmen are.
int16_t member_type(int t, int i, bool mixed) {
  if (i == 0) return int16_t(t % 3 == 0 ? 2 : t % 3 == 1 ? 3 : 5);
  if (mixed && (i == 5 || i == 6)) return 6;
  if (mixed && i == 7) return 9;
  if (mixed && i > 7) return 1;
  return int16_t(i % 2 ? 1 : 4);
}

// `units` at the same density whatever their number: the troops in a square-ish block of columns
// and lines, every line facing the next.
void populate(int units, bool mixed = false) {
  if (!world) make_world();
  if (populated == units && populated_mixed == mixed) return;
  clear_units();
  const int troops = units / (mixed ? TROOP + 3 : TROOP);
  const int columns = int(std::lround(std::sqrt(double(troops) * 0.8)));
  misc.set_seed(SEED);
  for (int t = 0; t < troops; ++t) {
    const int column = t % columns, line = t / columns;
    const int16_t nation = int16_t(1 + line % 2);
    const float facing = nation == 1 ? 1.5708f : 4.7124f;
    int16_t leader = 0;
    Unit* engine = nullptr;
    for (int i = 0; i < TROOP; ++i) {
      // Captains of types 2, 3 and 5 by turns; soldiers of types 1 and 4.
      const int16_t ai_type = member_type(t, i, mixed);
      Unit& u =
          place(ai_type, nation,
                FIELD_X + float(column) * TROOP * SPACING + float(i) * SPACING + misc.random_float(-20, 20),
                FIELD_Y + float(line) * LINES + misc.random_float(-20, 20), facing);
      if (ai_type == 9) {
        engine = &u;
      } else if (mixed && i > 7) {
        // The autobow's crew: a mover and a firer on their points.
        move_and_attach_unit(u.recno, engine->recno, i == 8 ? "M" : "F");
        u.task.code = UnitTask::LARGE_WEAPON_PUSH;
        u.task.param1 = engine->recno;
        u.task.param2 = i == 9;
      } else if (i == 0) {
        u.make_leader();
        leader = int16_t(u.recno);
      } else {
        u.join_leader(leader);
      }
      army.push_back({&u, ai_type});
    }
    if (mixed) {
      // Two villagers and a pig beside the troop, behind its line.
      const float x = FIELD_X + float(column) * TROOP * SPACING, y = FIELD_Y + float(line) * LINES;
      const float back = nation == 1 ? -40.0f : 40.0f;
      army.push_back({&place(13, nation, x - 50.0f, y + back, facing), int16_t(13)});
      army.push_back({&place(13, nation, x + 450.0f, y + back, facing), int16_t(13)});
      army.push_back({&place(15, nation, x + 950.0f, y + back, facing), int16_t(15)});
    }
  }
  populated = units;
  populated_mixed = mixed;
}

void empty_queues() {
  for (const Thinker& t : army)
    if (t.unit->action_queue) t.unit->action_queue->queued.clear(), t.unit->action_queue->current = {};
}

void think_round() {
  misc.set_seed(SEED);
  frame_clock.game_ms += 16;
  for (const Thinker& t : army) {
    UnitScript s;
    s.ai_type = t.ai_type;
    s.think(*t.unit);
  }
}

// ---- the recorded round --------------------------------------------------------------------------

struct Call {
  Unit* unit;
  bool is_search;
  std::string filter;
  int32_t a[7];       // search: range, from_leader, place, bearing, elevation; order: type .. p3, troop
  int32_t found = 0;  // the search's answer
};
std::vector<Call> recorded;
int32_t searches = 0;
uint32_t decisions = 0;  // a hash of the recorded round: every call, its arguments and answers

int32_t record_search(Unit& u, const char* filter, int32_t range, bool from_leader, int32_t place,
                      int32_t bearing, int32_t elevation) {
  recorded.push_back({&u, true, filter, {range, from_leader, place, bearing, elevation, 0, 0}});
  const int32_t found = unit_ai::plain_search(u, filter, range, from_leader, place, bearing, elevation);
  recorded.back().found = found;
  return found;
}

uint32_t hash_round() {
  uint32_t h = 2166136261u;
  const auto mix = [&h](int32_t v) {
    for (int i = 0; i < 4; ++i) h = (h ^ ((uint32_t(v) >> (8 * i)) & 0xFFu)) * 16777619u;
  };
  for (const Call& c : recorded) {
    mix(c.unit->recno);
    mix(c.is_search);
    for (const char ch : c.filter) mix(ch);
    for (const int32_t v : c.a) mix(v);
    mix(c.found);
  }
  return h;
}

void record_order(Unit& u, int32_t type, int32_t priority, int32_t time_ms, int32_t p1, int32_t p2,
                  int32_t p3, bool troop) {
  recorded.push_back({&u, false, {}, {type, priority, time_ms, p1, p2, p3, troop}});
  unit_ai::plain_order(u, type, priority, time_ms, p1, p2, p3, troop);
}

// A few rounds to settle the units' modes and targets, then one recorded. The armies are placed
// afresh, so that every repetition records the same round.
void record(int units, bool mixed) {
  populated = 0;
  populate(units, mixed);
  frame_clock.game_ms = 0;
  for (int i = 0; i < 3; ++i) think_round(), empty_queues();
  recorded.clear();
  unit_ai::calls = {record_search, record_order};
  think_round();
  unit_ai::calls = {};
  empty_queues();
  decisions = hash_round();
  searches = 0;
  for (const Call& c : recorded) searches += c.is_search;
}

void replay(bool orders) {
  misc.set_seed(SEED);
  frame_clock.game_ms += 16;
  int32_t found = 0;
  for (const Call& c : recorded) {
    if (c.is_search)
      found += unit_ai::plain_search(*c.unit, c.filter.c_str(), c.a[0], c.a[1] != 0, c.a[2], c.a[3], c.a[4]);
    else if (orders)
      unit_ai::plain_order(*c.unit, c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5], c.a[6] != 0);
  }
  benchmark::DoNotOptimize(found);
}

void counters(benchmark::State& state) {
  state.counters["searches"] = searches;
  state.counters["orders"] = double(recorded.size()) - searches;
  state.counters["units"] = double(army.size());
  state.counters["decisions"] = double(decisions);
}

void think(benchmark::State& state, int units, bool mixed = false) {
  record(units, mixed);
  for (auto _ : state) {
    think_round();
    state.PauseTiming();
    empty_queues();
    state.ResumeTiming();
  }
  counters(state);
}

void plain(benchmark::State& state, int units, bool orders, bool mixed = false) {
  record(units, mixed);
  for (auto _ : state) {
    replay(orders);
    state.PauseTiming();
    empty_queues();
    state.ResumeTiming();
  }
  counters(state);
}

void BM_Think200(benchmark::State& state) {
  think(state, 200);
}
void BM_Think800(benchmark::State& state) {
  think(state, 800);
}
void BM_PlainReplay200(benchmark::State& state) {
  plain(state, 200, true);
}
void BM_PlainReplay800(benchmark::State& state) {
  plain(state, 800, true);
}
void BM_Searches200(benchmark::State& state) {
  plain(state, 200, false);
}
// The mixed armies: troops of 13 with the villagers and the pig, so 195 and 793 thinkers.
void BM_MixedThink200(benchmark::State& state) {
  think(state, 200, true);
}
void BM_MixedThink800(benchmark::State& state) {
  think(state, 800, true);
}
void BM_MixedPlainReplay200(benchmark::State& state) {
  plain(state, 200, true, true);
}
BENCHMARK(BM_Think200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainReplay200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Searches200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Think800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainReplay800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixedThink200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixedPlainReplay200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixedThink800)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // 800 against 200: the ratio line reads 800's time over 200's (goal at most 4.5).
  const int result = run_with_ratios(argc, argv, 9,
                                     {{"think 200", "BM_PlainReplay200", "BM_Think200"},
                                      {"think 800", "BM_PlainReplay800", "BM_Think800"},
                                      {"searches' share", "BM_Searches200", "BM_Think200"},
                                      {"800 over 200", "BM_Think800", "BM_Think200"},
                                      {"mixed think 200", "BM_MixedPlainReplay200", "BM_MixedThink200"},
                                      {"mixed 800 over 200", "BM_MixedThink800", "BM_MixedThink200"}});
  clear_units();
  if (world) world->deinit();
  nation_array.deinit();
  return result;
}
