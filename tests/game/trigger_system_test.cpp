// The trigger system's tick over a small world of stand-in units and items: the priority order,
// the attack and throw filters, blast shapes, fades and fog around the hero, expiry, following and
// sounds; the record layout and the saved section with its sector numbers.
#include "game/trigger_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "game/save_stream.h"

namespace {

using TS = TriggerSystem;

class World final : public TriggerReceivers {
 public:
  uint32_t clock = 1000;
  bool has_hero = false;
  D3DVECTOR hero{0, 0, 0};
  std::map<int, TriggerUnit> units;
  std::map<int, D3DVECTOR> items;   // interactive items by record number (footprint: 10 units around)
  std::map<int, int> answers;       // hit_unit's answer per unit (default 1)
  std::function<void(int)> on_hit;  // what a hit on a unit does to the world
  std::vector<std::string> log;
  float fog = 0.0f;
  // As the game's receivers: a mark that changes when a unit moves, comes or goes.
  bool tracks_moves = false;
  uint32_t moves = 0;
  int spot_reads = 0;

  uint32_t now() override { return clock; }
  bool hero_position(D3DVECTOR& out) override {
    out = hero;
    return has_hero;
  }
  void set_sector_active(SceneSector* s, int on) override {
    log.push_back((on ? "show " : "hide ") + name(s));
  }
  void set_fog_distance(float d) override { fog = d; }
  int unit_count() override { return units.empty() ? 0 : units.rbegin()->first; }
  bool unit(int recno, TriggerUnit& out) override {
    auto it = units.find(recno);
    if (it == units.end()) return false;
    out = it->second;
    return true;
  }
  void unit_spots(int first, int n, TriggerUnitSpot* out) override {
    spot_reads += n;
    TriggerReceivers::unit_spots(first, n, out);
  }
  bool unit_moves(uint32_t& mark) override {
    mark = moves;
    return tracks_moves;
  }
  std::vector<std::tuple<int, float, float, float>> spots() const {
    std::vector<std::tuple<int, float, float, float>> out;
    for (const auto& [recno, u] : units) out.emplace_back(recno, u.position.x, u.position.y, u.position.z);
    return out;
  }
  D3DVECTOR to_unit_space(int recno, const D3DVECTOR& p) override {
    const D3DVECTOR& at = units[recno].position;
    return D3DVECTOR{p.x - at.x, p.y - at.y, p.z - at.z};
  }
  int hit_unit(int recno, int trigger) override {
    log.push_back("unit " + std::to_string(recno) + " by " + std::to_string(trigger));
    const auto before = spots();
    if (on_hit) on_hit(recno);
    if (spots() != before) ++moves;
    auto it = answers.find(recno);
    return it == answers.end() ? 1 : it->second;
  }
  int item_count() override { return items.empty() ? 0 : items.rbegin()->first; }
  bool item_exists(int recno) override { return items.count(recno) != 0; }
  bool item_in_footprint(int recno, const D3DVECTOR& p, int radius) override {
    const D3DVECTOR& at = items[recno];
    return std::abs(p.x - at.x) <= 10 + radius && std::abs(p.y - at.y) <= 10 + radius;
  }
  void hit_item(int recno, int trigger) override {
    log.push_back("item " + std::to_string(recno) + " by " + std::to_string(trigger));
  }
  bool item_position(int recno, D3DVECTOR& out) override {
    auto it = items.find(recno);
    if (it == items.end()) return false;
    out = it->second;
    return true;
  }
  void play_trigger_sound(int trigger) override { log.push_back("sound " + std::to_string(trigger)); }

  std::map<SceneSector*, std::string> sector_names;
  std::string name(SceneSector* s) { return sector_names[s]; }
};

TriggerUnit unit_at(float x, float y, float z, uint32_t mask = 0xFFFF) {
  TriggerUnit u;
  u.position = D3DVECTOR{x, y, z};
  u.trigger_mask = mask;
  return u;
}

class TriggerSystemTest : public ::testing::Test {
 protected:
  ~TriggerSystemTest() override { triggers.clear(); }
  // A sphere trigger on units at (x, 0, 0).
  int add(uint32_t type, int8_t priority, float x, float radius, uint32_t end = 0, uint8_t waiting = 0,
          uint32_t source_kind = 0, int16_t source = 0, int16_t victim = 0,
          uint32_t category = TS::TO_UNITS) {
    return triggers.add(type, category, victim, source_kind, source, priority, x, 0, 0, radius, 0, 0, end,
                        waiting, nullptr, 0);
  }
  // An empty world and no triggers; the receivers mark their moves or cannot tell.
  void start_case(bool tracks_moves) {
    world.tracks_moves = tracks_moves;
    world.units.clear();
    world.log.clear();
    triggers.clear();
  }
  TriggerSystem triggers;
  World world;
};

TEST_F(TriggerSystemTest, HigherPriorityIsDeliveredFirst) {
  world.units[1] = unit_at(0, 0, 0);
  add(TS::ARROW_ATTACK, -1, 0, 5);
  add(TS::GATE, 5, 0, 5);
  triggers.process(world);
  // After the sort the priority-5 trigger is record 2 and visited first.
  EXPECT_EQ(world.log, (std::vector<std::string>{"unit 1 by 2", "unit 1 by 1"}));
  EXPECT_EQ(triggers[2]->priority, 5);
}

TEST_F(TriggerSystemTest, UnitsAreReachedByMaskAreaAndNeverTheSource) {
  world.units[1] = unit_at(3, 0, 0);              // inside
  world.units[2] = unit_at(30, 0, 0);             // outside
  world.units[3] = unit_at(0, 4, 0, TS::ATTACK);  // inside, but reacts to melee only
  world.units[4] = unit_at(0, 0, 0);              // the source
  world.units[4].attacking = true;
  add(TS::ARROW_ATTACK, 0, 0, 5, 0, 0, TS::FROM_UNIT, 4);
  triggers.process(world);
  EXPECT_EQ(world.log, (std::vector<std::string>{"unit 1 by 1"}));

  // A named victim is reached wherever it stands; an answer of 2 ends a scan.
  world.log.clear();
  triggers.clear();
  add(TS::ARROW_ATTACK, 0, 0, 5, 0, 0, 0, 0, /*victim*/ 2);
  add(TS::ARROW_ATTACK, 0, 0, 50);
  world.answers[4] = 2;
  triggers.process(world);
  EXPECT_EQ(world.log, (std::vector<std::string>{"unit 4 by 2", "unit 2 by 1"}));
}

TEST_F(TriggerSystemTest, AttackAndThrowFiltersFollowTheSourcesAction) {
  world.units[1] = unit_at(0, 0, 0);
  world.units[2] = unit_at(1, 0, 0);
  const struct {
    const char* what;
    uint32_t type;
    bool attacking;
    int32_t action;
    uint32_t started_ago;
    int16_t no_delay;
    bool hits;
  } cases[] = {
      {"melee while attacking", TS::ATTACK, true, 5, 1000, 0, true},
      {"melee after the attack ended", TS::ATTACK, false, 1, 1000, 0, false},
      {"down attack after the attack ended", TS::DOWN_ATTACK, false, 1, 1000, 0, false},
      {"mounted attack in its first 80 ms", TS::ATTACK, true, TS::ACTION_H_ATTACK, 79, 0, false},
      {"mounted attack after 80 ms", TS::ATTACK, true, TS::ACTION_H_ATTACK, 80, 0, true},
      {"mounted attack without delay", TS::ATTACK, true, TS::ACTION_H_ATTACK, 10, 1, true},
      {"throw while throwing", TS::THROW, false, TS::ACTION_THROW, 0, 0, true},
      {"throw after the throw", TS::THROW, false, 1, 0, 0, false},
      {"arrows have no filter", TS::ARROW_ATTACK, false, 1, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world.log.clear();
    triggers.clear();
    world.units[1].attacking = c.attacking;
    world.units[1].action = c.action;
    world.units[1].action_start = world.clock - c.started_ago;
    triggers.add(c.type, TS::TO_UNITS, 0, TS::FROM_UNIT, 1, 0, 0, 0, 0, 5, 0, 0, 0, 0, nullptr, c.no_delay);
    triggers.process(world);
    EXPECT_EQ(world.log.size(), c.hits ? 1u : 0u);
    EXPECT_EQ(triggers.count(), 1) << "a filtered trigger stays until its end time";
  }
  // A source that no longer exists: nothing, the trigger stays.
  world.log.clear();
  triggers.clear();
  add(TS::ATTACK, 0, 0, 5, 0, 0, TS::FROM_UNIT, 9);
  triggers.process(world);
  EXPECT_TRUE(world.log.empty());
  EXPECT_EQ(triggers.count(), 1);
}

TEST_F(TriggerSystemTest, BlastsTestBoxesAgainstACubeAndOthersAgainstACylinder) {
  // A box-shaped unit whose box reaches 45 units out, and a round one 45 units away.
  TriggerUnit box = unit_at(0, 0, 0);
  box.box_shape = true;
  box.box.min = D3DVECTOR{-45, -45, 0};
  box.box.max = D3DVECTOR{45, 45, 100};
  world.units[1] = box;
  world.units[2] = unit_at(85, 0, 0);
  add(TS::STONE_ATTACK, 0, 40 + 0, 10);  // 40 from unit 1, 45 from unit 2
  triggers.process(world);
  EXPECT_EQ(world.log, (std::vector<std::string>{"unit 1 by 1"}));
  // A cylinder: the height may differ by the radius; a sphere test would miss this one.
  world.log.clear();
  triggers.clear();
  world.units.erase(1);
  world.units[2] = unit_at(7, 0, 9);
  add(TS::EXPLOSIVE_KEG_ATTACK, 0, 0, 10);
  add(TS::ARROW_ATTACK, 0, 0, 10);
  triggers.process(world);
  EXPECT_EQ(world.log, (std::vector<std::string>{"unit 2 by 1"}));
}

TEST_F(TriggerSystemTest, KnockedDownUnitsAreSkippedWithoutDelayOrByARunningRider) {
  world.units[1] = unit_at(0, 0, 0);
  world.units[1].knocked_down = true;
  world.units[2] = unit_at(2, 0, 0);
  world.units[2].action = TS::ACTION_H_RUN;
  add(TS::ARROW_ATTACK, 0, 0, 5);
  triggers.process(world);
  EXPECT_EQ(world.log, (std::vector<std::string>{"unit 2 by 1", "unit 1 by 1"}));
  world.log.clear();
  triggers.clear();
  add(TS::ARROW_ATTACK, 0, 0, 5, 0, 0, TS::FROM_UNIT, 2);
  triggers.process(world);
  EXPECT_TRUE(world.log.empty());
}

TEST_F(TriggerSystemTest, FadesAndFogActOnlyWhileTheHeroIsInsideAndAreNeverRemoved) {
  Scene scene;
  SceneSector* hall = scene.add_sector();
  world.sector_names[hall] = "hall";
  triggers.add(TS::FADEOUT, 0, 0, 0, 0, 0, 100, 0, 0, 50, 0, 0, 1, 0, hall, 0);
  triggers.add(TS::FOG, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 1, 0, hall, 0);
  triggers[2]->fog_distance = 3000;
  // A sector given to another type is not kept.
  triggers.add(TS::FADEIN | TS::GATE, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0, hall, 0);
  EXPECT_EQ(triggers[3]->payload, nullptr);
  triggers.remove(3);
  world.clock = 5000;  // past both end times
  for (int tick = 0; tick < 2; ++tick) triggers.process(world);
  EXPECT_TRUE(world.log.empty()) << "no hero";
  world.has_hero = true;
  world.hero = D3DVECTOR{110, 0, 0};
  triggers.process(world);
  triggers.process(world);
  EXPECT_EQ(world.log, (std::vector<std::string>{"hide hall", "hide hall"}));
  EXPECT_EQ(world.fog, 0.0f);
  world.hero = D3DVECTOR{10, 0, 0};
  triggers.process(world);
  EXPECT_EQ(world.fog, 3000.0f);
  EXPECT_EQ(triggers.count(), 2);
}

TEST_F(TriggerSystemTest, ExpiryWaitingAndStartTimes) {
  world.units[1] = unit_at(0, 0, 0);
  add(TS::ARROW_ATTACK, 0, 0, 5, /*end*/ 500);                 // passed, not waiting: removed unseen
  add(TS::ARROW_ATTACK, 0, 0, 5, /*end*/ 500, /*waiting*/ 1);  // passed, waiting: once
  add(TS::ARROW_ATTACK, 0, 0, 5, /*end*/ 0);                   // never expires
  triggers.process(world);
  EXPECT_EQ(triggers.count(), 2);
  EXPECT_EQ(world.log.size(), 2u);
  triggers.process(world);
  EXPECT_EQ(triggers.count(), 1);
  EXPECT_EQ(triggers[1]->end_time, 0u);
  // A trigger before its start time waits and keeps waiting.
  triggers.clear();
  world.log.clear();
  triggers.add(TS::ARROW_ATTACK, TS::TO_UNITS, 0, 0, 0, 0, 0, 0, 0, 5, 0, 2000, 1500, 1, nullptr, 0);
  triggers.process(world);
  EXPECT_TRUE(world.log.empty());
  EXPECT_EQ(triggers[1]->waiting, 1);
  world.clock = 2000;
  triggers.process(world);
  EXPECT_EQ(world.log.size(), 1u);
  EXPECT_EQ(triggers[1]->waiting, 0);
  triggers.process(world);
  EXPECT_EQ(triggers.count(), 0) << "its end time has passed once it acted";
}

TEST_F(TriggerSystemTest, ItemsSoundsAndFollowing) {
  world.items[1] = D3DVECTOR{0, 0, 0};
  world.items[2] = D3DVECTOR{100, 0, 0};
  add(TS::PLAY_ANIMATION, 0, 15, 8, 0, 0, 0, 0, 0, TS::TO_ITEMS);
  triggers.process(world);
  EXPECT_EQ(world.log, (std::vector<std::string>{"item 1 by 1"}));
  // A sound lives while its source does.
  world.log.clear();
  triggers.clear();
  world.units[3] = unit_at(0, 0, 0);
  triggers.add(TS::PLAY_SOUND, TS::TO_SOUND, 7, TS::FROM_UNIT, 3, 0, 0, 0, 0, 5, 1, 0, 0, 0, nullptr, 0);
  world.units[3].position = D3DVECTOR{40, 50, 60};
  triggers.process(world);
  EXPECT_EQ(world.log, (std::vector<std::string>{"sound 1"}));
  EXPECT_EQ(triggers[1]->position[1], 50.0f) << "it follows its source";
  world.units.erase(3);
  triggers.process(world);
  EXPECT_EQ(triggers.count(), 0);
}

TEST_F(TriggerSystemTest, AHitInAScanChangesWhatLaterCandidatesMeet) {
  // Unit 9 strikes at the units around it: 1 stands outside the sphere, 2 lies knocked down. The hit
  // on 5, the first one visited, changes the world before 4, 3, 2 and 1 are visited.
  const struct {
    const char* what;
    uint32_t type;
    int32_t source_action;
    std::function<void(World&)> change;
    std::vector<int> hit;
  } cases[] = {
      {"nothing changes", TS::ATTACK, 5, [](World&) {}, {5, 4, 3, 2}},
      {"the source leaves its attack", TS::ATTACK, 5, [](World& w) { w.units[9].attacking = false; }, {5}},
      {"the source is gone", TS::ATTACK, 5, [](World& w) { w.units.erase(9); }, {5}},
      {"the source starts a mounted attack",
       TS::DOWN_ATTACK,
       5,
       [](World& w) {
         w.units[9].action = TS::ACTION_H_ATTACK;
         w.units[9].action_start = w.clock;
       },
       {5}},
      {"the source rides at a run",
       TS::ATTACK,
       5,
       [](World& w) { w.units[9].action = TS::ACTION_H_RUN; },
       {5, 4, 3}},
      {"the source stops running",
       TS::ATTACK,
       TS::ACTION_H_RUN,
       [](World& w) { w.units[9].action = 5; },
       {5, 4, 3, 2}},
      {"the thrower's throw ends", TS::THROW, TS::ACTION_THROW, [](World& w) { w.units[9].action = 1; }, {5}},
      {"a later candidate walks out",
       TS::ATTACK,
       5,
       [](World& w) {
         w.units[3].position = D3DVECTOR{0, 0, 11};
       },
       {5, 4, 2}},
      {"a later candidate walks in",
       TS::ATTACK,
       5,
       [](World& w) {
         w.units[1].position = D3DVECTOR{0, 1, 0};
       },
       {5, 4, 3, 2, 1}},
      {"a later candidate is gone", TS::ATTACK, 5, [](World& w) { w.units.erase(4); }, {5, 3, 2}},
      {"a later candidate no longer reacts",
       TS::ATTACK,
       5,
       [](World& w) { w.units[4].trigger_mask = TS::ARROW_ATTACK; },
       {5, 3, 2}},
      {"a later candidate gets up",
       TS::ATTACK,
       TS::ACTION_H_RUN,
       [](World& w) { w.units[2].knocked_down = false; },
       {5, 4, 3, 2}},
  };
  for (const bool tracks : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (tracks ? ", moves marked" : ""));
      start_case(tracks);
      world.units[1] = unit_at(20, 0, 0);
      for (int i = 2; i <= 5; ++i) world.units[i] = unit_at(float(i), 0, 0);
      world.units[2].knocked_down = true;
      world.units[9] = unit_at(0, 0, 0);
      world.units[9].attacking = c.source_action != TS::ACTION_THROW;
      world.units[9].action = c.source_action;
      world.units[9].action_start = 0;
      world.on_hit = [&](int recno) {
        if (recno == 5) c.change(world);
      };
      add(c.type, 0, 0, 10, 0, 0, TS::FROM_UNIT, 9);
      triggers.process(world);
      std::vector<std::string> expected;
      for (int recno : c.hit) expected.push_back("unit " + std::to_string(recno) + " by 1");
      EXPECT_EQ(world.log, expected);
    }
  world.on_hit = nullptr;
}

TEST_F(TriggerSystemTest, TheSphereHoldsUnitsUpToItsRadiusInEveryDirection) {
  // A sphere of radius 50 around (100, 200, 300); each unit stands at an offset from its centre.
  const struct {
    const char* what;
    D3DVECTOR offset;
    uint32_t mask;
    bool hit;
  } cases[] = {
      {"at the centre", {0, 0, 0}, 0xFFFF, true},
      {"on the rim along x", {50, 0, 0}, 0xFFFF, true},
      {"on the rim behind", {0, -50, 0}, 0xFFFF, true},
      {"on the rim above", {0, 0, 50}, 0xFFFF, true},
      {"on the rim below", {0, 0, -50}, 0xFFFF, true},
      {"on the rim slantwise", {30, 0, -40}, 0xFFFF, true},
      {"just past the rim", {50.01f, 0, 0}, 0xFFFF, false},
      {"just past the rim slantwise", {30, 40, 0.5f}, 0xFFFF, false},
      {"inside a cylinder but not the sphere", {30, 0, 45}, 0xFFFF, false},
      {"inside, reacting to arrows only", {1, 1, 1}, TS::ARROW_ATTACK, false},
  };
  const D3DVECTOR centre{100, 200, 300};
  int recno = 0;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    recno += 2;  // every other record deleted
    world.units[recno] = unit_at(centre.x + c.offset.x, centre.y + c.offset.y, centre.z + c.offset.z, c.mask);
    if (c.hit) expected.insert(expected.begin(), "unit " + std::to_string(recno) + " by 1");
  }
  triggers.add(TS::GATE, TS::TO_UNITS, 0, 0, 0, 0, centre.x, centre.y, centre.z, 50, 0, 0, 0, 0, nullptr, 0);
  triggers.process(world);
  EXPECT_EQ(world.log, expected);
}

TEST_F(TriggerSystemTest, EveryUnitOfALongScanIsSeenWhereTheLastHitLeftIt) {
  // 300 units on a line at x = their record number; a sphere of radius 100 around x = 150 holds 50
  // to 250. The odd ones may start far off the line.
  const struct {
    const char* what;
    bool odd_ones_away;
    std::function<void(World&, int)> change;  // by a hit on a unit
    int step;                                 // between the record numbers hit, from 250 down to 50
  } cases[] = {
      {"nothing changes", true, [](World&, int) {}, 2},
      {"each hit calls the next unit in", true,
       [](World& w, int hit) {
         w.units[hit - 1].position = D3DVECTOR{float(hit - 1), 0, 0};
       },
       1},
      {"each hit sends the next unit away", false,
       [](World& w, int hit) {
         w.units[hit - 1].position = D3DVECTOR{0, 1000, 0};
       },
       2},
      {"each hit takes the next unit away", false, [](World& w, int hit) { w.units.erase(hit - 1); }, 2},
  };
  for (const bool tracks : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (tracks ? ", moves marked" : ""));
      start_case(tracks);
      for (int i = 1; i <= 300; ++i)
        world.units[i] = c.odd_ones_away && i % 2 ? unit_at(float(i), 1000, 0) : unit_at(float(i), 0, 0);
      world.on_hit = [&](int recno) { c.change(world, recno); };
      add(TS::ARROW_ATTACK, 0, 150, 100);
      triggers.process(world);
      std::vector<std::string> expected;
      for (int recno = 250; recno >= 50; recno -= c.step)
        expected.push_back("unit " + std::to_string(recno) + " by 1");
      EXPECT_EQ(world.log, expected);
    }
  world.on_hit = nullptr;
}

// With receivers that mark their units' moves, the positions are read once a tick for all its scans;
// a move during the tick is read again, and every tick starts afresh.
TEST_F(TriggerSystemTest, PositionsAreReadOnceATickWhileNoUnitMoves) {
  world.tracks_moves = true;
  for (int i = 1; i <= 300; ++i) world.units[i] = unit_at(float(i), 0, 0);
  add(TS::ARROW_ATTACK, 0, 100, 2);
  add(TS::ARROW_ATTACK, 0, 200, 2);
  add(TS::ARROW_ATTACK, 0, 250, 1);
  triggers.process(world);
  EXPECT_EQ(world.log,
            (std::vector<std::string>{"unit 251 by 3", "unit 250 by 3", "unit 249 by 3", "unit 202 by 2",
                                      "unit 201 by 2", "unit 200 by 2", "unit 199 by 2", "unit 198 by 2",
                                      "unit 102 by 1", "unit 101 by 1", "unit 100 by 1", "unit 99 by 1",
                                      "unit 98 by 1"}));
  EXPECT_EQ(world.spot_reads, 300);

  // Between ticks a unit moves with the mark unchanged: the next tick still sees it.
  world.units[10].position = D3DVECTOR{100, 0, 0};
  world.log.clear();
  world.spot_reads = 0;
  triggers.process(world);
  EXPECT_EQ(std::count(world.log.begin(), world.log.end(), "unit 10 by 1"), 1);
  EXPECT_EQ(world.spot_reads, 300);

  // A hit that moves a unit sends the scans after it to read the positions again.
  world.log.clear();
  world.spot_reads = 0;
  world.on_hit = [&](int recno) {
    if (recno == 250) world.units[150].position = D3DVECTOR{200, 0, 0};
  };
  triggers.process(world);
  world.on_hit = nullptr;
  EXPECT_EQ(std::count(world.log.begin(), world.log.end(), "unit 150 by 2"), 1);
  EXPECT_GT(world.spot_reads, 300);
}

TEST(TriggerNames, FlagsByName) {
  EXPECT_EQ(TS::flag_by_name("TRIGGER_ATTACK"), 0x1u);
  EXPECT_EQ(TS::flag_by_name("trigger_fog"), 0x80u);
  EXPECT_EQ(TS::flag_by_name("Trigger_Explosive_Keg_Attack"), 0x4000u);
  EXPECT_EQ(TS::flag_by_name("TRIGGER_NONE"), 0u);
  EXPECT_EQ(TS::flag_by_name(nullptr), 0u);
}

TEST(TriggerSave, RoundTripStoresSectorsAsNumbersAndDropsThoseThatAreGone) {
  Scene scene;
  scene.add_sector();
  SceneSector* second = scene.add_sector();
  TriggerSystem out;
  out.flag = 1;
  out.add(TS::FADEOUT, 0, 0, 0, 0, -3, 1.5f, 2.5f, 3.5f, 40, 0, 10, 20, 1, second, 0);
  out.add(TS::ATTACK, TS::TO_UNITS, 4, TS::FROM_UNIT, 6, 7, 0, 0, 0, 5, 1, 0, 0, 0, nullptr, 1);
  out[2]->fog_distance = 99;
  SaveWriter w(true);
  ASSERT_EQ(out.write(w, scene), 1);
  // flag record (2 + 1), count (4), two records (2 + 67 each)
  ASSERT_EQ(w.bytes().size(), 3u + 4u + 2u * (2u + Trigger::RECORD_SIZE));
  // The first record's payload slot is the sector's number, 2.
  const size_t payload_at = 3 + 4 + 2 + 63;
  EXPECT_EQ(w.bytes()[payload_at], 2);
  EXPECT_EQ(w.bytes()[payload_at + 1], 0);

  TriggerSystem in;
  in.add(TS::GATE, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, nullptr, 0);  // cleared by the read
  SaveReader r(w.bytes().data(), w.bytes().size(), true);
  ASSERT_EQ(in.read(r, scene), 1) << r.error();
  ASSERT_EQ(in.count(), 2);
  EXPECT_EQ(in.flag, 1);
  EXPECT_EQ(in[1]->payload, second);
  EXPECT_EQ(in[1]->priority, -3);
  EXPECT_EQ(in[1]->position[2], 3.5f);
  EXPECT_EQ(in[1]->start_time, 10u);
  EXPECT_EQ(in[1]->end_time, 20u);
  EXPECT_EQ(in[1]->waiting, 1);
  EXPECT_EQ(in[2]->victim, 4);
  EXPECT_EQ(in[2]->source, 6);
  EXPECT_EQ(in[2]->no_delay, 1);
  EXPECT_EQ(in[2]->fog_distance, 99);
  EXPECT_EQ(in[2]->follow_source, 1);

  // Read into a scene with one sector: the fade's sector 2 is gone, so the trigger is dropped.
  Scene smaller;
  smaller.add_sector();
  SaveReader r2(w.bytes().data(), w.bytes().size(), true);
  testing::internal::CaptureStderr();
  ASSERT_EQ(in.read(r2, smaller), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("scene sector 2"), std::string::npos) << err;
  ASSERT_EQ(in.count(), 1);
  EXPECT_EQ(in[1]->type, TS::ATTACK);

  // A count larger than the file is refused, not followed.
  std::vector<uint8_t> bad = w.bytes();
  bad[3] = 0xFF;
  bad[4] = 0xFF;
  SaveReader r3(bad.data(), bad.size(), true);
  EXPECT_EQ(in.read(r3, scene), 0);
}

}  // namespace
