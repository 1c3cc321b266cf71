// The decisions of the units that never fight: the camp horse, the cart, the citizen and the pig. A
// small world of units on open ground (the combat fixture), one think, and the orders found in the
// unit's queue afterwards; draws that matter are pinned by seeds chosen for their first values. Every
// "E" search draws once (whether it takes what it found for the target) before the behaviour's own
// draws.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "ai/unit_script_res.h"
#include "tests/ai/ai_orders.h"
#include "tests/support/standing_scene.h"
#include "tests/units/combat_fixture.h"
#include "units/unit_action.h"
#include "units/unit_action_queue.h"
#include "units/unit_orders.h"
#include "units/unit_task.h"

namespace {

using A = UnitAction;
using namespace ai_orders;
using combat_fixture::CombatTest;

constexpr int16_t HORSE = 11, CART = 12, CITIZEN = 13, PIG = 15;
constexpr int16_t CAMP_MOOD = 4;

class AnimalAiTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    type_ = add_type("FOOTMAN", UNIT_LIGHT_INFANTRY);
    stage_.open();
  }
  void TearDown() override {
    stage_.close();
    CombatTest::TearDown();
  }
  // A unit of the nation standing in the test's world; nation 1 fights nation 2.
  Unit& unit(int16_t nation, float x, float y) {
    Unit& u = make(nation, x, y, 90.0f, type_);
    u.world = &stage_.world;
    u.hit_point = 1000;
    if (u.recno == 1) stage_.clear_bodies();
    stage_.stand(u);
    return u;
  }
  void reset() {
    stage_.clear_bodies();
    unit_array.clear();
  }
  static std::vector<int> draws_of(uint32_t seed, std::vector<int> ns) {
    Misc probe;
    probe.set_seed(seed);
    std::vector<int> out;
    for (int n : ns) out.push_back(probe.random(n));
    return out;
  }

  StandingScene stage_;
  int16_t type_ = 0;
};

// ---- the camp horse ------------------------------------------------------------------------------

// Rears (EXTRA2, once) at an enemy within 100 when the draw is above 70; never while dying or hit.
TEST_F(AnimalAiTest, TheHorseRearsAtAnEnemyWithinAHundredOnADrawAboveSeventy) {
  struct Case {
    const char* name;
    float enemy_x;
    int draw;
    int16_t action;
    bool rears;
  } cases[] = {{"enemy at 90, draw 71", 90, 71, act::IDLE, true},
               {"enemy at 90, draw 70", 90, 70, act::IDLE, false},
               {"enemy at 150", 150, 99, act::IDLE, false},
               {"dying", 90, 99, act::DIE, false},
               {"reeling from a hit", 90, 99, act::ATTACKED, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    Unit& horse = unit(1, 0, 0);
    unit(2, c.enemy_x, 0);
    pose(horse, c.action);
    misc.set_seed(seed_drawing({{100, -1}, {100, c.draw}}));
    EXPECT_EQ(think(HORSE, horse), 1);
    const std::vector<Order> o = orders(horse);
    if (!c.rears) {
      EXPECT_TRUE(o.empty());
      continue;
    }
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].type, A::SPECIAL_MOVEMENT);
    EXPECT_EQ(o[0].priority, 7);
    EXPECT_EQ(o[0].p1, 2) << "EXTRA2";
    EXPECT_EQ(o[0].p3, 1) << "once";
    EXPECT_EQ(o[0].expiry, now() + 10000);
  }
}

// ---- the pig ------------------------------------------------------------------------------------

// Over many seeds, startled or wandering, a pig's offsets are 0 or lie 51..149 away from 0 either
// way; the startled pig takes the mood CAMP, the wandering one keeps DEFAULT.
TEST_F(AnimalAiTest, APigJumpsByOffsetsOutsideItsMarginAndIsStartledByCloseEnemies) {
  for (const bool enemy_near : {false, true}) {
    int jumps = 0, startled = 0;
    bool seen_negative = false, seen_positive = false;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " enemy " << enemy_near);
      reset();
      Unit& pig = unit(1, 0, 0);
      if (enemy_near) unit(2, 80, 0);
      misc.set_seed(seed);
      pig.mood = 7;
      EXPECT_EQ(think(PIG, pig), 1);
      const std::vector<Order> o = orders(pig);
      if (o.empty()) {
        EXPECT_EQ(pig.mood, 0) << "DEFAULT";
        continue;
      }
      ++jumps;
      ASSERT_EQ(o.size(), 1u);
      EXPECT_EQ(o[0].type, A::MOVE_TO_RELATIVE_TARGET);
      EXPECT_EQ(o[0].priority, -1);
      EXPECT_EQ(o[0].expiry, now() + 5000);
      for (int32_t p : {o[0].p1, o[0].p2, o[0].p3}) {
        EXPECT_TRUE(p == 0 || (p > 50 && p <= 149) || (p < -50 && p >= -150)) << p;
        seen_negative |= p<-140, seen_positive |= p> 140;
      }
      if (pig.mood == CAMP_MOOD)
        ++startled;
      else
        EXPECT_EQ(pig.mood, 0);
    }
    EXPECT_GT(jumps, 0);
    EXPECT_TRUE(seen_negative && seen_positive);
    if (enemy_near)
      EXPECT_GT(startled, 0);
    else
      EXPECT_EQ(startled, 0) << "nothing to start at";
  }
}

// The three offsets are drawn in turn before any is moved by the margin of 50: each is the draw
// less 100, pushed away from 0. A startled pig (draw 81, above 80) and a wandering one (draw 80, at
// least 80) alike.
TEST_F(AnimalAiTest, APigsOffsetsFollowItsDrawsInTurn) {
  struct Case {
    const char* name;
    bool enemy;
    int draw;
    int16_t mood;
  } cases[] = {{"startled", true, 81, CAMP_MOOD}, {"wandering", false, 80, 0}};
  const auto pushed = [](int draw) { return draw > 100 ? draw - 50 : draw < 100 ? draw - 150 : 0; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    Unit& pig = unit(1, 0, 0);
    if (c.enemy) unit(2, 60, 0);
    const uint32_t seed = seed_drawing({{100, -1}, {100, c.draw}});
    const std::vector<int> d = draws_of(seed, {100, 100, 200, 200, 200});
    misc.set_seed(seed);
    think(PIG, pig);
    const std::vector<Order> o = orders(pig);
    ASSERT_EQ(o.size(), 1u);
    const size_t first = d.size() - 3;  // the three offsets come last
    EXPECT_EQ(o[0].p1, pushed(d[first]));
    EXPECT_EQ(o[0].p2, pushed(d[first + 1]));
    EXPECT_EQ(o[0].p3, pushed(d[first + 2]));
    EXPECT_EQ(pig.mood, c.mood);
  }
}

// A pig hit by a blow jumps without a draw for the start; a dead pig does nothing.
TEST_F(AnimalAiTest, AHitPigAlwaysJumpsADeadOneNever) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    reset();
    Unit& pig = unit(1, 0, 0);
    pose(pig, act::ATTACKED);
    misc.set_seed(seed);
    think(PIG, pig);
    EXPECT_EQ(orders(pig).size(), 1u) << seed;
    EXPECT_EQ(pig.mood, CAMP_MOOD);
    pig.action_queue.reset();
    pig.hit_point = 0;
    think(PIG, pig);
    EXPECT_TRUE(orders(pig).empty()) << seed;
  }
}

// ---- the citizen ------------------------------------------------------------------------------------

// An enemy within 600 stops all the citizen's orders; then s 0..3 sends it off by r along (sin θ,
// cos θ) of θ = atan(dy / dx) and s 4 plays EXTRA1. Straight north the angle is -90 degrees; on the
// citizen it is 0.
TEST_F(AnimalAiTest, ACitizenScattersFromAnEnemyWithinSixHundred) {
  struct Place {
    const char* name;
    float ex, ey;
    int sx, sy;  // the offset per unit of r
  } places[] = {{"east at 599", 599, 0, 0, 1},
                {"straight north", 0, 300, -1, 0},
                {"straight south", 0, -300, 1, 0},
                {"on the citizen", 0, 0, 0, 1},
                {"north-east", 200, 200, 0, 0}};
  for (const Place& p : places) {
    for (int s = 0; s <= 4; ++s) {
      SCOPED_TRACE(testing::Message() << p.name << " s " << s);
      reset();
      Unit& citizen = unit(1, 1000, 1000);
      unit(2, 1000 + p.ex, 1000 + p.ey);
      give_order(citizen.recno, A::MOVE_TO_TARGET, 3, 0, 5000, 5000, 0, 0, 30000);
      ASSERT_EQ(orders(citizen).size(), 1u);
      const uint32_t seed = seed_drawing({{100, -1}, {400, -1}, {400, -1}, {5, s}});
      const std::vector<int> d = draws_of(seed, {100, 400, 400});
      misc.set_seed(seed);
      EXPECT_EQ(think(CITIZEN, citizen), 1);
      const std::vector<Order> o = orders(citizen);
      ASSERT_EQ(o.size(), 1u) << "the earlier order was stopped";
      EXPECT_EQ(o[0].expiry, now() + 2000);
      if (s == 4) {
        EXPECT_EQ(o[0].type, A::SPECIAL_MOVEMENT);
        EXPECT_EQ(o[0].priority, 20);
        EXPECT_EQ(o[0].p1, 1) << "EXTRA1";
        EXPECT_EQ(o[0].p3, 1);
        continue;
      }
      EXPECT_EQ(o[0].type, A::MOVE_TO_RELATIVE_TARGET);
      EXPECT_EQ(o[0].priority, -1);
      EXPECT_EQ(o[0].p3, d[1] - 500);
      const float r = float(d[2]);
      if (p.sx || p.sy) {
        EXPECT_EQ(o[0].p1, p.sx * d[2]);
        EXPECT_EQ(o[0].p2, p.sy * d[2]);
      } else {  // the enemy north-east: θ = 45 degrees
        EXPECT_NEAR(o[0].p1, r * std::numbers::sqrt2 / 2, 1.0);
        EXPECT_NEAR(o[0].p2, r * std::numbers::sqrt2 / 2, 1.0);
      }
    }
  }
}

// Beyond 600 the citizen keeps its orders and wanders on a draw of 90 or more by offsets of margin 80.
TEST_F(AnimalAiTest, ACitizenWithNoEnemyNearWandersOnADrawOfNinetyOrMore) {
  struct Case {
    int draw;
    bool wanders;
  } cases[] = {{89, false}, {90, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    reset();
    Unit& citizen = unit(1, 0, 0);
    unit(2, 0, 700);
    const uint32_t seed = seed_drawing({{100, -1}, {100, c.draw}});
    const std::vector<int> d = draws_of(seed, {100, 100, 200, 200, 200});
    misc.set_seed(seed);
    think(CITIZEN, citizen);
    const std::vector<Order> o = orders(citizen);
    ASSERT_EQ(o.size(), c.wanders ? 1u : 0u);
    if (!c.wanders) continue;
    EXPECT_EQ(o[0].type, A::MOVE_TO_RELATIVE_TARGET);
    EXPECT_EQ(o[0].priority, -1);
    const auto pushed = [](int draw) { return draw > 100 ? draw - 20 : draw < 100 ? draw - 180 : 0; };
    EXPECT_EQ(o[0].p1, pushed(d[2]));
    EXPECT_EQ(o[0].p2, pushed(d[3]));
    EXPECT_EQ(o[0].p3, pushed(d[4]));
    for (int32_t p : {o[0].p1, o[0].p2, o[0].p3}) EXPECT_TRUE(p == 0 || std::abs(p) > 80) << p;
    EXPECT_EQ(o[0].expiry, now() + 5000);
  }
}

// SPECIAL1 walks to a point within param3 of (param1, param2) on a draw of 90 or more; with param3 0
// exactly to the centre.
TEST_F(AnimalAiTest, ACitizensSpecialWalkGoesAboutItsCentre) {
  struct Case {
    int32_t radius;
    int draw;
    bool walks;
  } cases[] = {{0, 90, true}, {0, 89, false}, {50, 95, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " draw " << c.draw);
    reset();
    Unit& citizen = unit(1, 0, 0);
    give(citizen, UnitTask::SPECIAL + 1, 3000, -2000, c.radius);
    const uint32_t seed = seed_drawing({{100, c.draw}});
    const std::vector<int> d = draws_of(seed, {100, 2 * c.radius, 2 * c.radius});
    misc.set_seed(seed);
    EXPECT_EQ(think(CITIZEN, citizen), 1);
    const std::vector<Order> o = orders(citizen);
    ASSERT_EQ(o.size(), c.walks ? 1u : 0u);
    if (!c.walks) continue;
    EXPECT_EQ(o[0].type, A::MOVE_TO_TARGET);
    EXPECT_EQ(o[0].priority, -1);
    EXPECT_EQ(o[0].p1, 3000 + d[1] - c.radius) << "the x draw first";
    EXPECT_EQ(o[0].p2, -2000 + d[2] - c.radius);
    EXPECT_EQ(o[0].p3, 0);
    EXPECT_EQ(o[0].expiry, now() + 30000);
    if (c.radius == 0) {
      EXPECT_EQ(std::pair(o[0].p1, o[0].p2), std::pair(3000, -2000));
    }
  }
}

// IDLE and unknown tasks do nothing, even with an enemy beside the citizen; a dead citizen neither.
TEST_F(AnimalAiTest, ACitizenHoldingIdleOrDeadDoesNothing) {
  for (int32_t task : {int32_t(UnitTask::IDLE), int32_t(UnitTask::ATTACK_UNIT), UnitTask::SPECIAL + 2, -1}) {
    SCOPED_TRACE(task);
    reset();
    Unit& citizen = unit(1, 0, 0);
    unit(2, 100, 0);
    if (task < 0)
      citizen.hit_point = 0;
    else
      give(citizen, task);
    for (uint32_t seed = 1; seed <= 10; ++seed) {
      misc.set_seed(seed);
      EXPECT_EQ(think(CITIZEN, citizen), 1);
    }
    EXPECT_TRUE(orders(citizen).empty());
  }
}

// ---- following: carts and citizens ------------------------------------------------------------------

// Beyond 400 from the unit followed: FOLLOW_UNIT at 5 and the target forgotten; within, at -1 only
// without a target. The angle is param2, or 180 for 0.
TEST_F(AnimalAiTest, CartsAndCitizensFollowAtFiveBeyondFourHundred) {
  struct Case {
    int16_t ai_type;
    float dist;
    bool has_target;
    int32_t angle;
    int32_t priority;  // 0: no order
    uint32_t time_ms;
  } cases[] = {{CART, 401, true, 0, 5, 5000},      {CART, 401, false, 90, 5, 5000},
               {CART, 400, false, 0, -1, 5000},    {CART, 400, true, 0, 0, 0},
               {CITIZEN, 401, true, 45, 5, 20000}, {CITIZEN, 400, false, 0, -1, 20000},
               {CITIZEN, 400, true, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.ai_type << " at " << c.dist << " target "
                                    << c.has_target);
    reset();
    Unit& owner = unit(1, 0, 0);
    Unit& u = unit(1, 0, -c.dist);
    Unit& other = unit(3, 5000, 5000);
    if (c.has_target) u.target_recno = other.recno;
    give(u, UnitTask::FOLLOW_UNIT, owner.recno, c.angle);
    EXPECT_EQ(think(c.ai_type, u), 1);
    const std::vector<Order> o = orders(u);
    if (c.priority == 0) {
      EXPECT_TRUE(o.empty());
      EXPECT_EQ(u.target_recno, other.recno);
      continue;
    }
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].type, A::FOLLOW_UNIT);
    EXPECT_EQ(o[0].priority, c.priority);
    EXPECT_EQ(o[0].p1, owner.recno);
    EXPECT_EQ(o[0].p2, c.angle ? c.angle : 180);
    EXPECT_EQ(o[0].p3, 200);
    EXPECT_EQ(o[0].expiry, now() + c.time_ms);
    if (c.priority == 5) {
      EXPECT_EQ(u.target_recno, 0) << "the target is forgotten";
    }
  }
}

// A cut scene freezes a cart whose flag is 0; it thinks again once the scene ends. A cart with the
// flag set keeps following during the scene.
TEST_F(AnimalAiTest, ACutSceneFreezesACartUnlessItsFlagSaysOtherwise) {
  static bool cut_scene = false;
  units_imports.cut_scene = [] { return cut_scene; };
  for (const uint8_t flag : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(flag));
    reset();
    Unit& owner = unit(1, 0, 0);
    Unit& cart = unit(1, 0, -1000);
    cart.can_process_in_cut_scene = flag;
    give(cart, UnitTask::FOLLOW_UNIT, owner.recno);
    cut_scene = true;
    think(CART, cart);
    EXPECT_EQ(orders(cart).size(), flag ? 1u : 0u);
    cart.action_queue.reset();
    cut_scene = false;
    think(CART, cart);
    ASSERT_EQ(orders(cart).size(), 1u) << "thinks again after the scene";
    EXPECT_EQ(orders(cart)[0].type, A::FOLLOW_UNIT);
  }
  cut_scene = false;
}

}  // namespace
