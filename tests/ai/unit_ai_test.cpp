// The melee AI's decisions: a small world of soldiers on open ground (the combat fixture), one think
// or react, and the orders found in the unit's queue afterwards. The cases come from the edges of
// the think opening and its routing, the react routines, the engagement steps and the commanded
// tasks; draws that matter are pinned by seeds chosen for their first value.
#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ai/unit_script_res.h"
#include "game/config.h"
#include "game/place.h"
#include "game/place_array.h"
#include "models/actor.h"
#include "tests/ai/ai_orders.h"
#include "tests/support/standing_scene.h"
#include "tests/units/combat_fixture.h"
#include "units/troop.h"
#include "units/unit_action.h"
#include "units/unit_action_queue.h"
#include "units/unit_crew.h"
#include "units/unit_queries.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

using A = UnitAction;
using namespace ai_orders;
using combat_fixture::CombatTest;

class UnitAiTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    saved_difficulty_ = config.difficulty;
    config.difficulty = 99;  // no difficulty factor: accuracy and block chance as set
    saved_blockper_ = unit_constants::blockper;
    unit_constants::blockper = 50;
    for (int16_t c : {UNIT_LIGHT_INFANTRY, UNIT_HEAVY_INFANTRY, UNIT_ARCHER, UNIT_CITIZEN}) {
      UnitType t;
      std::snprintf(t.name, sizeof t.name, "CLASS_%d", c);
      t.hit_points = 1000;
      t.unit_class = c;
      t.trigger_mask = 0xFFFFFFFFu;  // struck by every blow: "E" searches find them
      class_type_[c] = int16_t(unit_res.add(std::move(t)));
    }
    // One scene whose single sector holds the soldiers' bodies: searches walk its sectors.
    stage_.open();
  }
  void TearDown() override {
    stage_.close();
    config.difficulty = saved_difficulty_;
    unit_constants::blockper = saved_blockper_;
    CombatTest::TearDown();
  }

  // A soldier of the class in the test's world; nation 1 fights nation 2.
  Unit& soldier(int16_t nation, float x, float y, float degrees = 90.0f, int16_t cls = UNIT_LIGHT_INFANTRY) {
    Unit& u = make(nation, x, y, degrees, class_type_[cls]);
    u.world = &stage_.world;
    u.hit_point = 1000;
    // The first record after the array was cleared: the old bodies leave the sector.
    if (u.recno == 1) {
      stage_.sector->remove_all_actors();
      stage_.bodies.clear();
    }
    stage_.stand(u);
    return u;
  }
  // The order of that type and priority.
  static bool has(const std::vector<Order>& o, int32_t type, int32_t priority) {
    return std::any_of(o.begin(), o.end(),
                       [&](const Order& x) { return x.type == type && x.priority == priority; });
  }

  StandingScene stage_;
  int16_t class_type_[16] = {};
  int32_t saved_difficulty_ = 0, saved_blockper_ = 0;
};

// ---- the think opening and the routing ---------------------------------------------------------

// A type 2 unit with ATTACK_UNIT, SCOUT or SPECIAL1 does nothing; type 4 with SPECIAL1 fights; type
// 1 with SPECIAL1 declines so that its script block runs.
TEST_F(UnitAiTest, TheRoutingByTaskCodeDoesNothingFightsOrDeclines) {
  struct Case {
    int16_t ai_type;
    int32_t task;
    int32_t answer;
    bool acts;
  } cases[] = {
      {2, UnitTask::ATTACK_UNIT, 1, false},  {2, UnitTask::SCOUT, 1, false},
      {2, UnitTask::SPECIAL + 1, 1, false},  {4, UnitTask::SPECIAL + 1, 1, true},
      {1, UnitTask::SPECIAL + 1, 0, false},  {1, UnitTask::SPECIAL + 5, 0, false},
      {1, UnitTask::SPECIAL + 6, 1, true},   {1, UnitTask::ATTACK_UNIT, 1, true},
      {2, UnitTask::NONE, 1, true},          {3, UnitTask::HELP_TROOP, 1, true},
      {5, UnitTask::IDLE, 1, false},         {1, UnitTask::RECRUIT_TROOP, 1, false},
      {2, UnitTask::RECRUIT_TROOP, 1, true}, {4, UnitTask::FLEE, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.ai_type << " task " << c.task);
    unit_array.clear();
    misc.set_seed(7);
    Unit& u = soldier(1, 0, 0);
    soldier(2, 100, 0);
    give(u, c.task);
    EXPECT_EQ(think(c.ai_type, u), c.answer);
    EXPECT_EQ(!orders(u).empty(), c.acts);
  }
}

// A unit reeling from a hit while holding IDLE with param1 0 loses the task, and so does its IDLE
// leader; with param1 set both keep it. Nothing is queued in either case.
TEST_F(UnitAiTest, AHitUnitHoldingIdleEndsItsAndItsLeadersTask) {
  for (int32_t param1 : {0, 1}) {
    SCOPED_TRACE(param1);
    unit_array.clear();
    Unit& leader = soldier(1, 0, 0);
    Unit& u = soldier(1, 50, 0);
    u.join_leader(leader.recno);
    give(leader, UnitTask::IDLE, param1);
    give(u, UnitTask::IDLE, param1);
    pose(u, act::ATTACKED);
    EXPECT_EQ(think(1, u), 1);
    EXPECT_EQ(u.task.code, param1 ? UnitTask::IDLE : UnitTask::NONE);
    EXPECT_EQ(leader.task.code, param1 ? UnitTask::IDLE : UnitTask::NONE);
    EXPECT_TRUE(orders(u).empty());
  }
}

TEST_F(UnitAiTest, ADeadUnitAnswersAndQueuesNothing) {
  for (int16_t type : {1, 2, 3, 4, 5}) {
    unit_array.clear();
    Unit& u = soldier(1, 0, 0);
    soldier(2, 100, 0);
    u.hit_point = 0;
    EXPECT_EQ(think(type, u), 1) << type;
    EXPECT_TRUE(orders(u).empty()) << type;
  }
  UnitScript none;
  Unit& u = soldier(1, 0, 0);
  EXPECT_EQ(none.think(u), 0) << "AI type 0 never thinks";
  EXPECT_EQ(none.react(u), 1);
}

// ---- the react routines ------------------------------------------------------------------------

TEST_F(UnitAiTest, ALightInfantrymanAlreadyAttackingDoesNothingALightGeneralStillMay) {
  Unit& u = soldier(1, 0, 0);
  u.accuracy = 100;
  pose(u, act::ATTACK);
  ASSERT_TRUE(u.is_attack_action());
  EXPECT_EQ(UnitScript::react_light_infantry(u), 0);
  EXPECT_EQ(UnitScript::react_heavy_infantry(u), 0);
  EXPECT_EQ(UnitScript::react_special_general(u), 0);
  EXPECT_TRUE(orders(u).empty());
  bool combo = false;
  for (uint32_t seed = 1; seed <= 20 && !combo; ++seed) {
    misc.set_seed(seed);
    u.accuracy = 100;
    EXPECT_EQ(UnitScript::react_light_general(u), 1);
    combo = find(orders(u), A::COMBO_ATTACK).has_value();
  }
  EXPECT_TRUE(combo);
}

// r = 89 with an accuracy below it gives no order at all; r = 90 a step aside at priority 2.
TEST_F(UnitAiTest, TheInfantrysDrawOf89GivesNothingAndOf90AStepAside) {
  for (int r : {89, 90}) {
    SCOPED_TRACE(r);
    unit_array.clear();
    Unit& u = soldier(1, 0, 0);
    u.accuracy = 50;
    misc.set_seed(seed_drawing(100, r));
    EXPECT_EQ(UnitScript::react_light_infantry(u), 1);
    const std::vector<Order> o = orders(u);
    if (r == 89) {
      EXPECT_TRUE(o.empty());
    } else {
      ASSERT_EQ(o.size(), 1u);
      EXPECT_EQ(o[0].type, A::SHIFT);
      EXPECT_EQ(o[0].priority, 2);
      EXPECT_GE(o[0].p1, 1);
      EXPECT_LE(o[0].p1, 3);
      EXPECT_EQ(o[0].expiry, now() + 1500);
    }
    EXPECT_EQ(u.accuracy, 50) << "no strike: the accuracy stays";
  }
}

// A strike packs its combo letters, falls back to the base accuracy and (mostly) steps back after.
TEST_F(UnitAiTest, AStrikingInfantrymanPacksItsComboAndFallsBackToItsBaseAccuracy) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    unit_array.clear();
    Unit& u = soldier(1, 0, 0);
    u.accuracy = 100;
    misc.set_seed(seed);
    UnitScript::react_heavy_infantry(u);
    const std::vector<Order> o = orders(u);
    const std::optional<Order> c = find(o, A::COMBO_ATTACK);
    ASSERT_TRUE(c.has_value()) << seed;
    EXPECT_EQ(c->priority, 2);
    EXPECT_TRUE(c->p1 == string_to_order_para("A", 1) || c->p1 == string_to_order_para("AA", 1) ||
                c->p1 == string_to_order_para("B", 1))
        << std::hex << c->p1;
    EXPECT_EQ(c->p3, 0) << "the infantry carry no length";
    EXPECT_EQ(u.accuracy, u.base_accuracy());
    if (const std::optional<Order> s = find(o, A::SHIFT)) {
      EXPECT_EQ(s->p1, 3) << "a step back";
    }
  }
  EXPECT_EQ(string_to_order_para("AA", 1), int32_t(0x41410000));
}

// Every order of the heavy general expires after 1000 ms, every one of the light general after 1500.
TEST_F(UnitAiTest, TheGeneralsOrdersExpireAfterTheirOwnTimes) {
  for (const auto& [heavy, ms] : {std::pair{true, 1000u}, std::pair{false, 1500u}}) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
      unit_array.clear();
      Unit& u = soldier(1, 0, 0);
      u.accuracy = 95;
      misc.set_seed(seed);
      heavy ? UnitScript::react_heavy_general(u) : UnitScript::react_light_general(u);
      for (const Order& o : orders(u)) EXPECT_EQ(o.expiry, now() + ms) << "type " << o.type;
      const std::vector<Order> given = orders(u);
      if (const std::optional<Order> c = find(given, A::COMBO_ATTACK)) {
        EXPECT_GE(c->p3, 1) << "the generals carry the combo's length";
        EXPECT_LE(c->p3, 4);
      }
    }
  }
}

// In scenario 7 a "DESMARBRASK" gets full energy whenever r is below 60, rush or not.
TEST_F(UnitAiTest, DesmarbraskInScenarioSevenFillsHisEnergy) {
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "Desmarbrask");
  t.hit_points = 1000;
  t.unit_class = UNIT_LIGHT_INFANTRY;
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  for (const auto& [scenario, filled] : {std::pair{7, true}, std::pair{6, false}}) {
    unit_array.clear();
    Unit& u = make(1, 0, 0, 0, type);
    u.world = &stage_.world;
    u.max_energy_point_base = 80;
    u.energy_point = 5;
    combat_fixture::rec.scenario = scenario;
    misc.set_seed(seed_drawing(100, 30));
    EXPECT_EQ(UnitScript::react_special_general(u), 1);
    EXPECT_EQ(u.energy_point, filled ? u.max_energy_point() : 5) << "scenario " << scenario;
  }
}

// A special general whose accuracy value was lifted to 200 strikes and falls back to its base.
TEST_F(UnitAiTest, TheSpecialGeneralsLiftedAccuracyFallsBackAfterItsStrike) {
  Unit& u = soldier(1, 0, 0);
  u.accuracy = 200;
  misc.set_seed(3);
  EXPECT_EQ(UnitScript::react_special_general(u), 1);
  EXPECT_EQ(u.accuracy, u.base_accuracy());
  EXPECT_FALSE(orders(u).empty());
}

// ---- engagement ----------------------------------------------------------------------------------

// A light infantryman whose leader lives 1001 away falls in at priority 2 and forgets his target,
// even with an enemy beside him.
TEST_F(UnitAiTest, ASoldierWhoseLeaderIsFarFallsInAndForgetsHisTarget) {
  Unit& leader = soldier(1, 1001, 0);
  Unit& u = soldier(1, 0, 0);
  u.join_leader(leader.recno);
  Unit& enemy = soldier(2, 50, 0);
  u.target_recno = enemy.recno;
  EXPECT_EQ(think(1, u), 1);
  const std::vector<Order> o = orders(u);
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].type, A::FOLLOW_FORMATION);
  EXPECT_EQ(o[0].priority, 2);
  EXPECT_EQ(u.target_recno, 0);
}

// Light infantry strike at once within 150; heavy infantry only within 100 (at 120 they close in).
TEST_F(UnitAiTest, HeavyInfantryStrikeOnlyWithinAHundred) {
  for (const auto& [cls, ai_type, distance, strikes] :
       {std::tuple{UNIT_LIGHT_INFANTRY, 1, 120.0f, true}, std::tuple{UNIT_HEAVY_INFANTRY, 4, 120.0f, false},
        std::tuple{UNIT_HEAVY_INFANTRY, 4, 90.0f, true}}) {
    SCOPED_TRACE(testing::Message() << "type " << ai_type << " at " << distance);
    unit_array.clear();
    Unit& u = soldier(1, 0, 0, 90, int16_t(cls));
    soldier(2, distance, 0);
    // A seed whose far-alert chance (one in 50) fails.
    misc.set_seed(11);
    think(int16_t(ai_type), u);
    const std::vector<Order> o = orders(u);
    if (strikes) {
      EXPECT_EQ(u.unit_mode, 1) << "ATTACK";
      EXPECT_TRUE(has(o, A::TURN, 3) || has(o, A::BLOCK, 4)) << "the strike's turn, or the heavy guard";
    } else {
      EXPECT_EQ(u.unit_mode, 2) << "ACTIVE";
      EXPECT_FALSE(has(o, A::TURN, 3)) << "no strike";
    }
  }
}

// With param1 set a light infantryman searches half of range 1 and never wider: an enemy 500 away
// is not pursued and the unit goes IDLE; without it he approaches.
TEST_F(UnitAiTest, Param1HalvesTheFightStepsSearch) {
  for (int32_t param1 : {1, 0}) {
    SCOPED_TRACE(param1);
    unit_array.clear();
    Unit& u = soldier(1, 0, 0);
    Unit& enemy = soldier(2, 500, 0);
    give(u, UnitTask::SCOUT, param1);
    misc.set_seed(5);
    think(1, u);
    const std::optional<Order> a = find(orders(u), A::APPROACH_ENEMY);
    if (param1) {
      EXPECT_FALSE(a.has_value());
      EXPECT_EQ(u.unit_mode, 3) << "IDLE";
    } else {
      ASSERT_TRUE(a.has_value());
      EXPECT_EQ(a->p1, enemy.recno);
      EXPECT_EQ(a->p2, 60);
      EXPECT_EQ(a->p3, 60);
      EXPECT_EQ(a->priority, 1);
    }
  }
}

// An enemy within half of range 1 close by: the dodge steps aside and ends the step, or with a draw
// of 0 the unit approaches at once. Over seeds both happen.
TEST_F(UnitAiTest, TheDodgeStepsAsideOrWithADrawOfZeroApproaches) {
  bool dodged = false, approached = false;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    unit_array.clear();
    Unit& u = soldier(1, 0, 0);
    soldier(2, 300, 0);
    misc.set_seed(seed);
    think(1, u);
    const std::vector<Order> o = orders(u);
    if (find(o, A::SHIFT)) {
      dodged = true;
      EXPECT_FALSE(find(o, A::APPROACH_ENEMY).has_value()) << seed;
      EXPECT_TRUE(find(o, A::TURN).has_value()) << seed;
    } else if (find(o, A::APPROACH_ENEMY)) {
      approached = true;
    }
  }
  EXPECT_TRUE(dodged);
  EXPECT_TRUE(approached);
}

// Following a unit without a troop (follow distance 200): a light general follows when farther than
// 400, a heavy general when farther than 350; at exactly 400 only the heavy general follows.
TEST_F(UnitAiTest, FollowersKeepUpBeyondTheirSlack) {
  struct Case {
    int16_t ai_type;
    float distance;
    bool follows;
  } cases[] = {{2, 400, false}, {2, 401, true}, {5, 350, false}, {5, 400, true}, {3, 401, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.ai_type << " at " << c.distance);
    unit_array.clear();
    Unit& u = soldier(1, 0, 0);
    Unit& friend_ = soldier(1, c.distance, 0);
    give(u, UnitTask::FOLLOW_UNIT, friend_.recno);
    think(c.ai_type, u);
    const std::optional<Order> f = find(orders(u), A::FOLLOW_UNIT);
    EXPECT_EQ(f.has_value(), c.follows);
    if (f) {
      EXPECT_EQ(f->p1, friend_.recno);
      EXPECT_EQ(f->p2, 180);
      EXPECT_EQ(f->p3, 200);
    }
  }
}

// An attack-move with no enemy near walks on, and ends its task within 200 of its point.
TEST_F(UnitAiTest, AnAttackMoveEndsWithinTwoHundredOfItsPoint) {
  for (const auto& [x, ends] : {std::pair{200, true}, std::pair{201, false}}) {
    unit_array.clear();
    Unit& u = soldier(1, 0, 0);
    give(u, UnitTask::FORMATION_MOVE, x, 0, 0);
    think(1, u);
    const std::optional<Order> m = find(orders(u), A::MOVE_TO_TARGET);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->p1, x);
    EXPECT_EQ(u.task.code, ends ? UnitTask::NONE : UnitTask::FORMATION_MOVE) << x;
    EXPECT_EQ(u.unit_mode, 3);
  }
}

// ---- commanded tasks ------------------------------------------------------------------------------

TEST_F(UnitAiTest, AMoveEndsWhenHitOrArrivedButNotThirtyOneUnitsAboveThePoint) {
  const int32_t reach = unit_constants::reach_dt;
  struct Case {
    const char* what;
    float dz;
    int16_t action;
    bool ends;
  } cases[] = {{"arrived", 0, act::IDLE, true},
               {"30 above", 30, act::IDLE, true},
               {"31 above", 31, act::IDLE, false},
               {"31 below", -31, act::IDLE, false},
               {"hit", 0, act::ATTACKED, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unit_array.clear();
    Unit& u = soldier(1, 0, 0);
    u.update_tier = 1;
    u.position.z = c.dz;
    pose(u, c.action);
    give(u, UnitTask::RTS_MOVE_TO, reach / 2, 0, 0);
    // Through the step itself: a hit unit's think ends at its opening.
    UnitScript::do_rts_move(u);
    EXPECT_EQ(u.task.code, c.ends ? UnitTask::NONE : UnitTask::RTS_MOVE_TO);
  }
  // Far from the player the reach is five times as wide.
  unit_array.clear();
  Unit& far = soldier(1, 0, 0);
  far.update_tier = 2;
  give(far, UnitTask::RTS_MOVE_TO, reach * 4, 0, 0);
  UnitScript::do_rts_move(far);
  EXPECT_EQ(far.task.code, UnitTask::NONE);
}

// RETREAT with param3 0 takes the unit out at once; with 1 it first walks to the place.
TEST_F(UnitAiTest, ARetreatLeavesAtOnceOrWalksToThePlaceFirst) {
  for (int32_t walk : {0, 1}) {
    unit_array.clear();
    Unit& u = soldier(1, 0, 0);
    give(u, UnitTask::RETREAT, 5, 0, walk);
    think(2, u);
    const std::optional<Order> a = find(orders(u), A::APPROACH_PLACE);
    EXPECT_EQ(u.task.code, UnitTask::RETREAT);
    if (walk) {
      ASSERT_TRUE(a.has_value());
      EXPECT_EQ(a->priority, 99);
      EXPECT_EQ(a->p1, 5);
      EXPECT_EQ(u.task.param1, 5);
    } else {
      EXPECT_EQ(u.task.param1, 0) << "the task is given anew, without place";
      EXPECT_EQ(u.task.priority, 99);
    }
  }
}

// A light infantryman ordered to attack a unit 199 away strikes; a heavy infantryman 150 away
// approaches; a target gone or dead ends the task.
TEST_F(UnitAiTest, AnOrderedAttackStrikesInReachApproachesOrEnds) {
  struct Case {
    int16_t ai_type, cls;
    float distance;
    bool strikes;
  } cases[] = {{1, UNIT_LIGHT_INFANTRY, 199, true},
               {4, UNIT_HEAVY_INFANTRY, 150, false},
               {4, UNIT_HEAVY_INFANTRY, 149, true},
               {2, UNIT_LIGHT_INFANTRY, 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.ai_type << " at " << c.distance);
    unit_array.clear();
    Unit& u = soldier(1, 0, 0, 90, c.cls);
    Unit& t = soldier(2, c.distance, 0);
    give(u, UnitTask::RTS_ATTACK_UNIT, t.recno);
    misc.set_seed(9);
    think(c.ai_type, u);
    const std::vector<Order> o = orders(u);
    if (c.strikes) {
      EXPECT_EQ(u.unit_mode, 1);
      const std::optional<Order> turn = find(o, A::TURN);
      if (!find(o, A::BLOCK)) {
        ASSERT_TRUE(turn.has_value());
        EXPECT_EQ(turn->priority, 4);
      }
    } else {
      const std::optional<Order> a = find(o, A::APPROACH_ENEMY);
      ASSERT_TRUE(a.has_value());
      EXPECT_EQ(a->p1, t.recno);
      EXPECT_EQ(a->p2, 100);
      EXPECT_EQ(a->p3, c.ai_type == 4 ? 50 : 100);
    }
    EXPECT_EQ(u.task.code, UnitTask::RTS_ATTACK_UNIT);
  }
  for (bool deleted : {true, false}) {
    unit_array.clear();
    Unit& u = soldier(1, 0, 0);
    Unit& t = soldier(2, 100, 0);
    const int32_t target = t.recno;
    give(u, UnitTask::RTS_ATTACK_UNIT, target);
    if (deleted)
      unit_array.del(target);
    else
      t.hit_point = 0;
    think(1, u);
    EXPECT_EQ(u.task.code, UnitTask::NONE) << (deleted ? "deleted" : "dead");
    EXPECT_TRUE(orders(u).empty());
  }
}

// A defender of a place (types 1 and 4) who finds no enemy inside it walks back to it at priority -3
// and idles, with or without a leader near him (whose falling in comes first, at -2); an enemy
// standing beside him but outside the place is no reason to stay. A defending general gives up for
// the place at priority 0 instead.
TEST_F(UnitAiTest, ADefenderWithNoEnemyInHisPlaceWalksBackToItAtMinusThree) {
  struct Case {
    const char* name;
    int16_t ai_type;
    bool leader, enemy_outside;
    int32_t walk_priority;
  };
  for (const Case& c : {Case{"alone", 1, false, false, -3}, Case{"in a troop", 1, true, false, -3},
                        Case{"enemy outside", 4, false, true, -3}, Case{"general", 2, false, false, 0}}) {
    SCOPED_TRACE(c.name);
    unit_array.clear();
    place_array.clear();
    const int place = place_array.add();
    BBox area;
    area.min = D3DVECTOR{3000, -500, -100};
    area.max = D3DVECTOR{4000, 500, 100};
    place_array[place]->set_position(D3DVECTOR{3500, 0, 0}, area);
    Unit& u = soldier(1, 0, 0, 90.0f, c.ai_type == 4 ? UNIT_HEAVY_INFANTRY : UNIT_LIGHT_INFANTRY);
    if (c.leader) {
      Unit& leader = soldier(1, -200, 0);
      leader.make_leader();
      u.join_leader(int16_t(leader.recno));
    }
    if (c.enemy_outside) soldier(2, 120, 0);
    give(u, UnitTask::DEFEND_PLACE, place);
    misc.set_seed(5);
    EXPECT_EQ(think(c.ai_type, u), 1);
    const std::vector<Order> o = orders(u);
    const std::optional<Order> walk = find(o, A::APPROACH_PLACE);
    ASSERT_TRUE(walk.has_value());
    EXPECT_EQ(walk->priority, c.walk_priority);
    EXPECT_EQ(walk->p1, place);
    EXPECT_EQ(u.unit_mode, 3) << "idle";
    EXPECT_EQ(has(o, A::FOLLOW_FORMATION, -2), c.leader);
    EXPECT_FALSE(find(o, A::APPROACH_ENEMY).has_value());
  }
  place_array.clear();
}

// ---- crews -----------------------------------------------------------------------------------------

// A battering ram at (1000, 0) facing 0 degrees: point 0 a firer 100 ahead, point 1 a mover 100
// behind, both facing the ram's heading.
class UnitAiCrewTest : public UnitAiTest {
 protected:
  void SetUp() override {
    UnitAiTest::SetUp();
    saved_reach_ = unit_constants::reach_dt;
    unit_constants::reach_dt = 60;  // the sample's
  }
  void TearDown() override {
    unit_constants::reach_dt = saved_reach_;
    UnitAiTest::TearDown();
  }
  Unit& ram() {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "RAM");
    t.unit_class = UNIT_SIEGE_WEAPON;
    t.kind = UNIT_KIND_BATTERING_RAM;
    t.hit_points = 100;
    for (const auto& [x, role] : {std::pair{100.0f, CREW_F}, std::pair{-100.0f, CREW_M}}) {
      CrewSlot s;
      s.pos[0] = x;
      s.role = role;
      t.crew.push_back(s);
    }
    if (!ram_type_) ram_type_ = int16_t(unit_res.add(std::move(t)));
    Unit& e = make(1, 1000, 0, 0, ram_type_);
    e.hit_point = 100;
    return e;
  }
  int16_t ram_type_ = 0;
  int32_t saved_reach_ = 0;
};

// The preferred kind, the other kind when the preferred one is held (the task records the other
// kind, even when none of it is free), and nothing when both are held; a point freed later is taken
// at the next thought.
TEST_F(UnitAiCrewTest, ACrewmanTakesThePreferredKindOrTheOtherOrWaits) {
  struct Case {
    const char* name;
    int32_t wanted;  // param2: 1 a firer's point
    bool firer_held, mover_held;
    int32_t point, param2;
  } cases[] = {{"a free firer's point", 1, false, false, 0, 1},
               {"firers held: a mover's point", 1, true, false, 1, 0},
               {"movers held: a firer's point", 0, false, true, 0, 1},
               {"all held: waits", 1, true, true, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unit_array.clear();
    Unit& e = ram();
    Unit& holder = soldier(1, 2000, 0);
    if (c.firer_held) e.crew[0] = holder.recno;
    if (c.mover_held) e.crew[1] = holder.recno;
    Unit& u = soldier(1, 0, 0);
    give(u, UnitTask::LARGE_WEAPON_PUSH, e.recno, c.wanted);
    EXPECT_EQ(think(1, u), 1);
    EXPECT_EQ(u.crew_position, c.point);
    EXPECT_EQ(u.task.param2, c.param2);
    EXPECT_EQ(u.manned_engine, 0) << "too far to take the point";
    const std::vector<Order> o = orders(u);
    if (c.point < 0) {
      EXPECT_TRUE(o.empty());
      EXPECT_EQ(e.crew_b[0] + e.crew_b[1], 0) << "nothing reserved";
      // The mover's point comes free: the next thought takes it.
      e.crew[1] = 0;
      think(1, u);
      EXPECT_EQ(u.crew_position, 1);
      EXPECT_EQ(u.task.param2, 0);
      continue;
    }
    EXPECT_EQ(e.crew_b[size_t(c.point)], u.recno) << "reserved";
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].type, A::MOVE_TO_TARGET);
    EXPECT_EQ(o[0].priority, 10);
    EXPECT_EQ(o[0].p1, c.point == 0 ? 1100 : 900);
    EXPECT_EQ(o[0].p2, 0);
    EXPECT_EQ(o[0].expiry, now() + 10000);
  }
}

// Standing at his point and facing its heading, the crewman takes it in the mover's pose.
TEST_F(UnitAiCrewTest, ACrewmanAtHisPointTakesItInThePose) {
  Unit& e = ram();
  Unit& u = soldier(1, 900, 0, 0);
  give(u, UnitTask::LARGE_WEAPON_PUSH, e.recno, 0);
  think(1, u);
  EXPECT_EQ(u.manned_engine, e.recno);
  EXPECT_EQ(u.engine_slot, 1);
  EXPECT_EQ(e.crew[1], u.recno);
  EXPECT_EQ(u.mood, 13);
  EXPECT_EQ(get_attaching_unit_recno(u.recno), e.recno);
}

// An attached crewman: when his weapon is destroyed or gone while he stands at his point, he loses
// the task and takes up his own arms; pulled away from the point he is released and keeps the task.
// Either way his orders are dropped.
TEST_F(UnitAiCrewTest, AnAttachedCrewmanWhoseWeaponWentOrWhoLeftHisPoint) {
  struct Case {
    const char* name;
    int what;  // 0 the ram destroyed, 1 the ram deleted, 2 the crewman pulled away
    int32_t task;
  } cases[] = {{"destroyed", 0, UnitTask::NONE},
               {"deleted", 1, UnitTask::NONE},
               {"pulled away", 2, UnitTask::LARGE_WEAPON_PUSH}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unit_array.clear();
    Unit& e = ram();
    const int32_t ram_recno = e.recno;
    Unit& u = soldier(1, 900, 0, 0);
    give(u, UnitTask::LARGE_WEAPON_PUSH, ram_recno, 0);
    think(1, u);
    ASSERT_EQ(u.manned_engine, ram_recno);
    u.action_queue.reset();
    if (c.what == 0) e.hit_point = 0;
    if (c.what == 1) unit_array.del(ram_recno);
    if (c.what == 2) u.position.x = 900.0f - 3.0f * float(unit_constants::reach_dt);
    EXPECT_EQ(think(1, u), 1);
    EXPECT_EQ(u.task.code, c.task);
    EXPECT_EQ(u.manned_engine, 0);
    EXPECT_EQ(u.crew_position, -1);
    EXPECT_TRUE(orders(u).empty());
    if (c.what == 2) {
      EXPECT_EQ(e.crew[1], 0) << "the point is free again";
    }
  }
}

}  // namespace

// ---- determinism -------------------------------------------------------------------------------

namespace {

// A skirmish of two troops on open ground, each led by a captain (light general, special general),
// with two archers (type 6) on each side, an autobow of the first side crewed by a mover and a
// firer, and villagers and pigs behind the first side's line. 2000 rounds: each unit thinks once a
// round; the test plays the queued orders crudely (an approach steps 20 towards the enemy, a move by
// an offset steps a tenth of it, a combo costs the unit's target 3 hit points) and empties the
// queues. The answer hashes every unit's position, hit points and the orders it was given.
class UnitAiSkirmish : public UnitAiTest {
 public:
  uint64_t run(uint32_t seed) {
    unit_array.clear();
    misc.set_seed(seed);
    std::vector<std::pair<Unit*, int16_t>> army;
    for (int side = 0; side < 2; ++side) {
      const int16_t nation = int16_t(side + 1);
      const float y = side ? 400.0f : 0.0f;
      Unit& captain = soldier(nation, 0, y, side ? 270.0f : 90.0f);
      captain.accuracy = captain.base_accuracy();
      army.push_back({&captain, int16_t(side ? 3 : 2)});
      for (int i = 0; i < 4; ++i) {
        Unit& s = soldier(nation, float(i - 2) * 80.0f, y + (side ? 60.0f : -60.0f), side ? 270.0f : 90.0f,
                          i % 2 ? UNIT_HEAVY_INFANTRY : UNIT_LIGHT_INFANTRY);
        s.join_leader(captain.recno);
        s.accuracy = s.base_accuracy();
        army.push_back({&s, int16_t(i % 2 ? 4 : 1)});
      }
      for (int i = 0; i < 2; ++i) {
        Unit& a = soldier(nation, float(i * 2 - 1) * 120.0f, y + (side ? 160.0f : -160.0f),
                          side ? 270.0f : 90.0f, UNIT_ARCHER);
        a.accuracy = a.base_accuracy();
        army.push_back({&a, int16_t(6)});
      }
    }
    Unit& autobow = make(1, 300, -120, 90, autobow_type());
    autobow.world = &stage_.world;
    autobow.hit_point = 1000;
    stage_.stand(autobow);
    army.push_back({&autobow, int16_t(9)});
    for (const char* kind : {"M", "F"}) {
      Unit& crewman = soldier(1, 300, -300);
      // Placed on his point out of the world, so that no scene of it keeps him in its lists.
      crewman.world = nullptr;
      move_and_attach_unit(crewman.recno, autobow.recno, kind);
      crewman.world = &stage_.world;
      EXPECT_EQ(crewman.manned_engine, autobow.recno) << kind;
      crewman.task.code = UnitTask::LARGE_WEAPON_PUSH;
      crewman.task.param1 = autobow.recno;
      crewman.task.param2 = *kind == 'F';
      army.push_back({&crewman, int16_t(1)});
    }
    for (int i = 0; i < 3; ++i) {
      army.push_back({&soldier(1, float(i - 1) * 150.0f, -250.0f, 90.0f, UNIT_CITIZEN), int16_t(13)});
      army.push_back({&soldier(1, float(i - 1) * 150.0f + 60.0f, -320.0f, 90.0f, UNIT_CITIZEN), int16_t(15)});
    }
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](int64_t v) { h = (h ^ uint64_t(v)) * 1099511628211ull; };
    for (int round = 0; round < 2000; ++round) {
      frame_clock.game_ms += 16;
      for (auto& [u, ai_type] : army) {
        if (u->is_dead()) continue;
        UnitScript s;
        s.ai_type = ai_type;
        s.think(*u);
        if (!u->action_queue) continue;
        std::vector<UnitAction> given = u->action_queue->queued;
        for (const UnitAction& a : given) mix(a.type), mix(a.priority), mix(a.p1), mix(a.p2), mix(a.p3);
        for (const UnitAction& a : given) play(*u, a);
        u->action_queue.reset();
      }
    }
    for (auto& [u, ai_type] : army) {
      mix(int64_t(u->position.x * 16)), mix(int64_t(u->position.y * 16)), mix(u->hit_point);
      mix(u->target_recno), mix(u->unit_mode);
    }
    return h;
  }
  int32_t combos = 0, relative_moves = 0;

 private:
  // An autobow: a mover's point behind it and a firer's beside it.
  int16_t autobow_type() {
    if (autobow_type_) return autobow_type_;
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "AUTOBOW");
    t.unit_class = UNIT_SIEGE_WEAPON;
    t.kind = UNIT_KIND_AUTOBOW;
    t.hit_points = 1000;
    t.trigger_mask = 0xFFFFFFFFu;
    for (const auto& [x, role] : {std::pair{-80.0f, CREW_M}, std::pair{60.0f, CREW_F}}) {
      CrewSlot c;
      c.pos[0] = x;
      c.role = role;
      t.crew.push_back(c);
    }
    return autobow_type_ = int16_t(unit_res.add(std::move(t)));
  }
  int16_t autobow_type_ = 0;

  void play(Unit& u, const UnitAction& a) {
    if (a.type == A::APPROACH_ENEMY) {
      const Unit* e = unit_array[a.p1];
      if (!e) return;
      const float dx = e->position.x - u.position.x, dy = e->position.y - u.position.y;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d > float(a.p2)) u.position.x += 20.0f * dx / d, u.position.y += 20.0f * dy / d;
    } else if (a.type == A::MOVE_TO_RELATIVE_TARGET) {
      ++relative_moves;
      u.position.x += float(a.p1) / 10.0f, u.position.y += float(a.p2) / 10.0f;
    } else if (a.type == A::COMBO_ATTACK) {
      ++combos;
      if (Unit* e = unit_array[u.target_recno]; e && e->hit_point > 0)
        e->hit_point = std::max(0, e->hit_point - 3);
    }
  }
};

TEST_F(UnitAiSkirmish, OneSeedGivesOneBattle) {
  const uint64_t first = run(2024);
  const int32_t combos_first = combos;
  combos = 0;
  EXPECT_EQ(run(2024), first);
  EXPECT_EQ(combos, combos_first);
  EXPECT_GT(combos, 0) << "the troops met and struck";
  EXPECT_GT(relative_moves, 0) << "the villagers and pigs ran";
  combos = 0;
  EXPECT_NE(run(2025), first) << "another seed, another battle";
}

}  // namespace
