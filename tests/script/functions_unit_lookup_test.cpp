// Unit lookups and combat queries: ranges by class and kind, modes and behaviours by exact text,
// attack and threat tests at their bearing limits, the knocked-down enemy within 60, bearings, the
// units of a map area, and the target search with its filters, limits and attack behaviours against
// a seeded generator.
#include <cmath>
#include <numbers>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/misc.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "tests/models/gl_scene.h"
#include "tests/script/unit_functions_fixture.h"
#include "tests/support/one_sector_scene.h"
#include "units/action_codes.h"
#include "units/unit_constants.h"

namespace {

constexpr float RAD = float(std::numbers::pi / 180.0);
// Global because the `controlled_unit` hook captures nothing.
int32_t controlled = 0;  // the player's hero

// Sets up units by nation, position and class and asks the script functions about them. Many tests
// reuse one fixture for several rounds, and a search considers whatever units exist, so those
// rounds clear the scene and the unit array before the next begins.
class UnitLookupFunctions : public UnitFunctionsTest {
 protected:
  void SetUp() override {
    UnitFunctionsTest::SetUp();
    // Makes the mercenaries neutral to the French searcher. The tests below rely on it when they
    // use MERCS units that must not count as enemies.
    nation_array[FRENCH]->set_relation_status(MERCS, RELATION_NEUTRAL, false);
    stand_in_scene();
  }
  // A seed whose first draw of 0..99 is `draw`.
  static uint32_t seed_drawing(int draw) {
    // Tries seeds from 1 upwards on a generator of its own, so the shared `misc` is not disturbed.
    // `draw` must lie in 0..99, or no seed matches and the loop does not end.
    for (uint32_t seed = 1;; ++seed) {
      Misc probe;
      probe.set_seed(seed);
      if (probe.random(100) == draw) return seed;
    }
  }
  // A range of 0 means the default, and a `max_bearing` of 0 means no limit: units behind the
  // searcher are then found too.
  int32_t search(const Unit& u, const char* filter, int32_t range, int32_t max_bearing = 0) {
    return call("FUNC(\"search_for_unit\", " + n(u.recno) + ", " + q(filter) + ", " + n(range) + ", 0, 0, " +
                n(max_bearing) + ")");
  }
  int32_t ask(const char* function, const Unit& u) {
    return call("FUNC(" + q(function) + ", " + n(u.recno) + ")");
  }
  int32_t ask(const char* function, const Unit& u, const Unit& other) {
    return call("FUNC(" + q(function) + ", " + n(u.recno) + ", " + n(other.recno) + ")");
  }
};

// Range depends on class and kind together: kind 4 gives 3200 to a siege weapon and 0 to an
// archer. Kinds outside the table, here 0, 5 and -1, give 0, as does an absent unit.
TEST_F(UnitLookupFunctions, RangesFollowTheTableByClassAndKind) {
  struct Case {
    int16_t unit_class;
    int kind;
    int32_t range;
  } cases[] = {
      {UNIT_SIEGE_WEAPON, 4, 3200}, {UNIT_ARCHER, 4, 0},          {UNIT_LIGHT_INFANTRY, 2, 1600},
      {UNIT_MACEMAN, 1, 1000},      {UNIT_CROSSBOW_MAN, 3, 1800}, {UNIT_POLEMAN, 2, 800},
      {UNIT_CITIZEN, 1, 0},         {UNIT_CAVALRY, 3, 0},         {UNIT_CART, 2, 0},
      {UNIT_HEAVY_INFANTRY, 0, 0},  {UNIT_HEAVY_INFANTRY, 5, 0},  {UNIT_SIEGE_WEAPON, -1, 0},
  };
  for (const Case& c : cases) {
    const Unit& u = make(FRENCH, {}, c.unit_class);
    EXPECT_EQ(call("FUNC(\"get_unit_range\", " + n(u.recno) + ", " + n(c.kind) + ")"), c.range)
        << "class " << c.unit_class << " kind " << c.kind;
  }
  EXPECT_EQ(call("FUNC(\"get_unit_range\", 999, 1)"), 0);
}

TEST_F(UnitLookupFunctions, HitPointShareIsZeroForAnAbsentUnitOrNoMaximum) {
  Unit& u = make();
  u.hit_point = 57;
  EXPECT_EQ(ask("get_unit_hp_percentage", u), 57);
  // With a maximum of 0 there is no share to compute, and the answer must be 0 instead of a
  // division by zero.
  u.max_hit_point_base = 0;
  EXPECT_EQ(ask("get_unit_hp_percentage", u), 0);
  EXPECT_EQ(call("FUNC(\"get_unit_hp_percentage\", 999)"), 0);
}

// Below the danger share with nothing to drink the unit is in danger; above it, or absent, not.
TEST_F(UnitLookupFunctions, DangerIsALowShareWithNothingToDrink) {
  Unit& u = make();
  const float saved = unit_constants::indanger;
  // Fixed at 0.3 so the two shares fall on either side of it: a half is above, a tenth below. The
  // constant is global and is put back at the end.
  unit_constants::indanger = 0.3f;
  u.hit_point = u.max_hit_point_base / 2;
  EXPECT_EQ(ask("is_in_danger", u), 0);
  u.hit_point = u.max_hit_point_base / 10;
  EXPECT_EQ(ask("is_in_danger", u), 1);
  EXPECT_EQ(call("FUNC(\"is_in_danger\", 999)"), 0);
  unit_constants::indanger = saved;
}

// The rows run in order on one unit, and a refused word must leave the value of the row before. So
// "idle" keeps the 1 set by "ATTACK", and "ACTIVE " with its trailing space keeps 2. Accepted and
// refused words both answer 0, which leaves the fields as the only evidence.
TEST_F(UnitLookupFunctions, ModesAndBehavioursTakeOnlyTheirExactWords) {
  Unit& u = make();
  u.unit_mode = 0;
  u.attack_behaviour = 0;
  struct Case {
    const char* function;
    const char* word;
    int32_t mode, behaviour;
  } cases[] = {
      {"set_unit_mode", "ATTACK", 1, 0},
      {"set_unit_mode", "idle", 1, 0},
      {"set_unit_mode", "IDLE", 3, 0},
      {"set_unit_mode", "ACTIVE", 2, 0},
      {"set_unit_mode", "ACTIVE ", 2, 0},
      {"set_unit_attack_behaviour", "WEAKEST", 2, 2},
      {"set_unit_attack_behaviour", "Nearest", 2, 2},
      {"set_unit_attack_behaviour", "NEAREST_HIGH_PRIORITY", 2, 5},
      {"set_unit_attack_behaviour", "NEAREST_ARCHER", 2, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("FUNC(" + q(c.function) + ", " + n(u.recno) + ", " + q(c.word) + ")"), 0);
    EXPECT_EQ(u.unit_mode, c.mode) << c.word;
    EXPECT_EQ(u.attack_behaviour, c.behaviour) << c.word;
  }
  // ACTIVE counts as idle.
  EXPECT_EQ(ask("is_idle_mode", u), 1);
  EXPECT_EQ(ask("is_attack_mode", u), 0);
  // Mode 1, the one set by "ATTACK", turns both answers round.
  u.unit_mode = 1;
  EXPECT_EQ(ask("is_idle_mode", u), 0);
  EXPECT_EQ(ask("is_attack_mode", u), 1);
  EXPECT_EQ(call("FUNC(\"set_unit_mode\", 999, \"IDLE\")"), 0);
}

// Only the unit's action code decides; no attacker is needed. Performing DOWNATK is not being
// attacked, while the similarly named DNATKED is.
TEST_F(UnitLookupFunctions, AttackedWhileReactingToHitsDyingOrLyingDown) {
  Unit& u = make();
  struct Case {
    int16_t action;
    int32_t attacked;
  } cases[] = {{act::DOWNATK, 0}, {act::ATTACKED, 1}, {act::DNATKED, 1},  {act::DIE, 1},   {act::GUARD1, 0},
               {act::STOP_B, 0},  {act::KNOCKDN, 1},  {act::KNOCKDN3, 1}, {act::H_IDLE, 0}};
  for (const Case& c : cases) {
    u.action = c.action;
    EXPECT_EQ(ask("is_attacked", u), c.attacked) << c.action;
  }
}

// Two conditions must hold: the attacker's action is an attack, and the unit's bearing is less
// than 90 degrees to either side. Walking straight at the unit is no threat, nor is attacking with
// it almost directly behind.
TEST_F(UnitLookupFunctions, ThreatsCountOnlyStrictlyInFrontOfTheAttacker) {
  Unit& attacker = make(ENGLISH);
  attacker.facing = 0.0f;
  struct Case {
    D3DVECTOR at;
    int16_t action;
    int32_t threatened;
  } cases[] = {
      {{100, 0, 0}, act::ATTACK, 1}, {{100, -99, 0}, act::RUSH, 1},  {{100, 99, 0}, act::ENGATK4, 1},
      {{100, 0, 0}, act::WALK, 0},   {{-100, 5, 0}, act::ATTACK, 0},
  };
  for (const Case& c : cases) {
    Unit& u = make(FRENCH, c.at);
    attacker.action = c.action;
    // Used only in the failure message.
    const float bearing = attacker.bearing_to_unit(u.recno);
    EXPECT_EQ(ask("will_be_attacked", u, attacker), c.threatened) << "bearing " << bearing;
  }
  // Exactly at either side.
  attacker.action = act::ATTACK;
  for (float y : {100.0f, -100.0f}) {
    Unit& side = make(FRENCH, {0, y, 0});
    // Makes sure the bearing is exactly 90 and not a rounding step short of it, so that the check
    // below really tests the limit.
    ASSERT_EQ(std::fabs(attacker.bearing_to_unit(side.recno)), 90.0f);
    EXPECT_EQ(ask("will_be_attacked", side, attacker), 0);
  }
}

// Here 90 degrees to the side still counts, unlike the threat test above. Distance includes
// height, so 60 straight up is within reach, while 60.01 is not.
TEST_F(UnitLookupFunctions, AKnockedDownEnemyCountsUpToSixtyAwayAndAtTheSide) {
  struct Case {
    const char* name;
    D3DVECTOR at;
    int16_t nation, action;
    int32_t facing;
  } cases[] = {
      {"exactly 60 at the side", {0, -60, 0}, ENGLISH, act::KNOCKDN, 1},
      {"just over 60", {0, -60.01f, 0}, ENGLISH, act::KNOCKDN2, 0},
      {"60 away in height", {0, 0, 60}, ENGLISH, act::KNOCKDN3, 1},
      {"behind", {-30, 0, 0}, ENGLISH, act::KNOCKDN, 0},
      {"a friend", {30, 0, 0}, FRENCH, act::KNOCKDN, 0},
      {"standing", {30, 0, 0}, ENGLISH, act::IDLE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& u = make();
    Unit& other = make(c.nation, c.at);
    other.action = c.action;
    EXPECT_EQ(ask("is_facing_knock_down_enemy", u), c.facing);
    forget_scene();
    // The question is about whichever enemy lies nearby, so one left over from an earlier round
    // could answer for this one.
    unit_array.clear();
  }
}

TEST_F(UnitLookupFunctions, BearingsAndFacingAreWholeDegrees) {
  Unit& u = make();
  u.facing = 30.0f * RAD;
  Unit& ahead = make(ENGLISH, {100, 50, 0});  // at 26.57 degrees
  Unit& off = make(ENGLISH, {100, 10, 0});    // at 5.71 degrees
  // Fractions are cut off, not rounded: 30 - 26.57 = 3.43 gives 3, and the rotation of 26.57 gives
  // 26. For `off`, 30 - 5.71 = 24.29 gives 24.
  EXPECT_EQ(ask("get_angle_diff", u, ahead), 3);
  EXPECT_EQ(ask("get_rotation", u, ahead), 26);
  EXPECT_EQ(ask("get_angle_diff", u, off), 24);
  // The direction in 256 steps: 26.57 degrees is step 18 (25.3 degrees), 5.71 step 4 (5.6).
  struct Case {
    const Unit* other;
    float move_angle;
    int32_t facing;
  } cases[] = {{&ahead, 25, 1}, {&ahead, 26, 0}, {&off, 5, 1}, {&off, 6, 0}};
  for (const Case& c : cases) {
    // `is_facing_enemy` compares the move angle, not `facing`, which stays at 30 throughout. The
    // whole degrees must be equal: 25.3 matches a move angle of 25 but not 26, and 5.6 matches 5
    // but not 6.
    u.set_move_angle(c.move_angle);
    EXPECT_EQ(ask("is_facing_enemy", u, *c.other), c.facing) << c.move_angle;
  }
  EXPECT_EQ(call("FUNC(\"get_rotation\", " + n(u.recno) + ", 999)"), 0);
  EXPECT_EQ(call("FUNC(\"is_facing_enemy\", 999, " + n(ahead.recno) + ")"), 0);
}

TEST_F(UnitLookupFunctions, TypesNamesAndDeathByRecordNumber) {
  Unit& a = make(FRENCH, {}, UNIT_ARCHER);
  Unit& b = make(FRENCH, {}, UNIT_ARCHER);
  b.name = "Aldo";
  EXPECT_EQ(call("FUNC(\"unit_code_to_id\", \"type_5\")"), types[UNIT_ARCHER]);
  EXPECT_EQ(call("FUNC(\"unit_code_to_id\", \"NOBODY\")"), 0);
  // Both archers share this type and the later record is the one found. Upper and lower case are
  // not told apart in type codes or in unit names.
  EXPECT_EQ(call("FUNC(\"search_unit_by_code\", \"TYPE_5\")"), b.recno);
  EXPECT_EQ(call("FUNC(\"search_unit_by_code\", \"NOBODY\")"), 0);
  EXPECT_EQ(call("FUNC(\"search_unit_by_name\", \"ALDO\")"), b.recno);
  EXPECT_EQ(call("FUNC(\"search_unit_by_name\", \"\")"), 0);
  a.hit_point = 0;
  EXPECT_EQ(ask("is_unit_dead", a), 1);
  EXPECT_EQ(ask("is_unit_dead", b), 0);
  EXPECT_EQ(call("FUNC(\"is_unit_dead\", 999)"), 0);
  // The check by name also takes a unit as dead when it is absent or when the record now has
  // another name. Number 999 therefore answers 1 here, but 0 from `is_unit_dead`.
  struct Case {
    int32_t recno;
    const char* name;
    int32_t dead;
  } cases[] = {{b.recno, "aldo", 0}, {b.recno, "Bert", 1}, {999, "Aldo", 1}, {a.recno, "", 1}};
  for (const Case& c : cases)
    EXPECT_EQ(call("FUNC(\"is_unit_dead_by_name\", " + n(c.recno) + ", " + q(c.name) + ")"), c.dead)
        << c.recno << " " << c.name;
}

// The two enemies are the plain English unit and the cavalry. The two friends are the asking unit
// itself and the one plain French unit, so a count of 1 means that it stands alone.
TEST_F(UnitLookupFunctions, EnemiesAndFriendsOfTheMapArea) {
  Unit& u = make();
  make(FRENCH);
  make(FRENCH).control_flag = 1;        // not under control: no friend
  make(FRENCH, {}, UNIT_SIEGE_WEAPON);  // no friend
  make(FRENCH, {}, UNIT_CITIZEN);       // no friend
  make(ENGLISH);
  make(ENGLISH, {}, UNIT_CAVALRY);
  make(ENGLISH, {}, UNIT_SIEGE_WEAPON);  // a ram is no fighter of kind NORMAL or MAIN
  make(ENGLISH, {}, UNIT_CITIZEN);       // no enemy
  make(ENGLISH).hit_point = 0;           // dead
  make(MERCS);                           // not hostile
  World elsewhere;
  // Hostile and alive but in another map area, so it must not be counted.
  make(ENGLISH).world = &elsewhere;
  EXPECT_EQ(ask("number_of_enemy_in_world", u), 2);
  EXPECT_EQ(ask("number_of_friend_in_world", u), 2);
  // Without a map area there is nothing to count, not even the unit itself.
  u.world = nullptr;
  EXPECT_EQ(ask("number_of_enemy_in_world", u), 0);
  EXPECT_EQ(ask("number_of_friend_in_world", u), 0);
}

// One unit is placed for each filter letter. Four stand 300 away on different sides, so the filter
// and not the distance decides.
TEST_F(UnitLookupFunctions, EachFilterFindsItsKindOfUnit) {
  Unit& s = make();
  // A behaviour is needed for the ordinary search to choose anything; with 0 it finds nothing.
  s.attack_behaviour = 1;
  Unit& enemy = make(ENGLISH, {300, 0, 0});
  Unit& engine = make(ENGLISH, {0, 300, 0}, UNIT_SIEGE_WEAPON);
  Unit& friend_ = make(FRENCH, {-300, 0, 0});
  Unit& hero = make(MERCS, {0, -300, 0});
  Unit& invincible = make(MERCS, {400, 400, 0});
  invincible.invincible = 1;
  controlled = hero.recno;
  units_imports.controlled_unit = [] { return controlled; };
  struct Case {
    const char* filter;
    int32_t found;
  } cases[] = {{"E", enemy.recno},
               {"S", engine.recno},
               {"F", friend_.recno},
               {"P", hero.recno},
               {"O", invincible.recno}};
  for (const Case& c : cases) EXPECT_EQ(search(s, c.filter, 1000), c.found) << c.filter;
  // Out of range, the default range of 1600 for 0, and a searcher without a map area.
  EXPECT_EQ(search(s, "O", 500), 0);
  invincible.position = {1500, 0, 0};
  EXPECT_EQ(search(s, "O", 0), invincible.recno);
  // A searcher without a map area finds nothing, although the enemy is still 300 away.
  s.world = nullptr;
  EXPECT_EQ(search(s, "E", 1000), 0);
}

// "T" answers the stored target and "L" the troop leader. For "L" the answer 0 means out of range
// and -1 means no living leader, so a script can tell the two apart.
TEST_F(UnitLookupFunctions, TheCurrentTargetAndTheTroopLeaderNeedNoSearch) {
  Unit& leader = make_troop(1);
  Unit& m = member(leader, 0);
  Unit& enemy = make(ENGLISH, {300, 0, 0});
  m.target_recno = enemy.recno;
  EXPECT_EQ(search(m, "T", 0), enemy.recno);
  leader.position = {500, 0, 0};
  EXPECT_EQ(search(m, "L", 600), leader.recno);
  EXPECT_EQ(search(m, "L", 400), 0);
  leader.hit_point = 0;
  EXPECT_EQ(search(m, "L", 600), -1);
  // The member still stores this number, but the unit behind it is gone, so "T" answers 0.
  unit_array.del(enemy.recno);
  EXPECT_EQ(search(m, "T", 0), 0);
  EXPECT_EQ(search(make(), "L", 600), -1);
}

// From 400 on, a sixth is taken off: 1000 becomes about 833, so 830 is found and 840 is not, and
// 400 becomes about 333. Just below the step 399 is used in full, which is why a citizen at 395 is
// found with 399 but one at 340 is not with 400.
TEST_F(UnitLookupFunctions, CitizensAreJudgedWithASixthLessRangeFrom400On) {
  struct Case {
    int32_t range;
    float distance;
    bool found;
  } cases[] = {{1000, 830, true}, {1000, 840, false}, {399, 395, true}, {400, 330, true}, {400, 340, false}};
  for (const Case& c : cases) {
    Unit& s = make();
    s.attack_behaviour = 1;
    Unit& citizen = make(ENGLISH, {c.distance, 0, 0}, UNIT_CITIZEN);
    EXPECT_EQ(search(s, "E", c.range), c.found ? citizen.recno : 0) << c.range << " " << c.distance;
    forget_scene();
    unit_array.clear();
  }
}

// The enemy is well within range, so only the bearing limit can exclude it: 45 degrees is outside
// 30 and inside 60.
TEST_F(UnitLookupFunctions, TheBearingLimitKeepsTheSearchInFront) {
  Unit& s = make();
  s.attack_behaviour = 1;
  Unit& enemy = make(ENGLISH, {100, 100, 0});  // 45 degrees to the left
  EXPECT_EQ(search(s, "E", 500, 30), 0);
  EXPECT_EQ(search(s, "E", 500, 60), enemy.recno);
}

// The archer at 80 is inside all three ranges, but it is the fourth candidate. Below 200 the
// search stops before reaching it and keeps the first soldier; at 200 it is weighed and taken.
TEST_F(UnitLookupFunctions, TheRangeLimitsHowManyCandidatesAreWeighed) {
  // Three soldiers ahead of an archer; an archer-seeker takes the archer whenever it weighs it.
  struct Case {
    int32_t range;
    bool archer;
  } cases[] = {{150, false}, {199, false}, {200, true}};
  for (const Case& c : cases) {
    Unit& s = make();
    s.attack_behaviour = 4;
    const Unit& first = make(ENGLISH, {50, 0, 0});
    make(ENGLISH, {60, 0, 0});
    make(ENGLISH, {70, 0, 0});
    const Unit& archer = make(ENGLISH, {80, 0, 0}, UNIT_ARCHER);
    EXPECT_EQ(search(s, "X", c.range), c.archer ? archer.recno : first.recno) << c.range;
    forget_scene();
    unit_array.clear();
  }
}

// The first unit is the current choice and the second the challenger. Where chance decides, a draw
// up to the limit replaces: 50 for nearest, weakest and important, 80 for equal priority and
// between archers. Rows that must replace regardless use draw 99, and rows that must keep
// regardless use draw 0, so no percentage could produce the result.
TEST_F(UnitLookupFunctions, AttackBehavioursChooseWithTheirDraws) {
  struct Case {
    const char* name;
    // In these rows 1 goes by distance, 2 by hit points, 3 by rank, 4 prefers archers and 5 goes
    // by priority of class.
    int32_t behaviour;
    int16_t first_class, second_class;
    float first_at, second_at;
    int32_t first_hp, second_hp, first_rank, second_rank;
    int draw;
    bool second;
  } cases[] = {
      {"nearest, draw 50 replaces", 1, 1, 1, 500, 300, 100, 100, 0, 0, 50, true},
      {"nearest, draw 51 keeps", 1, 1, 1, 500, 300, 100, 100, 0, 0, 51, false},
      {"nearest, farther never replaces", 1, 1, 1, 300, 500, 100, 100, 0, 0, 0, false},
      {"weakest, draw 50 replaces", 2, 1, 1, 300, 500, 100, 40, 0, 0, 50, true},
      {"weakest, draw 51 keeps", 2, 1, 1, 300, 500, 100, 40, 0, 0, 51, false},
      {"important, draw 50 replaces", 3, 1, 1, 300, 500, 100, 100, 0, 3, 50, true},
      {"important, draw 51 keeps", 3, 1, 1, 300, 500, 100, 100, 0, 3, 51, false},
      {"high priority always replaces", 5, 1, UNIT_ARCHER, 300, 500, 100, 100, 0, 0, 99, true},
      {"equal priority, nearer, draw 80 replaces", 5, 1, 1, 500, 300, 100, 100, 0, 0, 80, true},
      {"equal priority, nearer, draw 81 keeps", 5, 1, 1, 500, 300, 100, 100, 0, 0, 81, false},
      {"an archer replaces a soldier", 4, 1, UNIT_ARCHER, 300, 900, 100, 100, 0, 0, 99, true},
      {"a soldier less than half as far replaces an archer", 4, UNIT_ARCHER, 1, 500, 300, 100, 100, 0, 0, 99,
       true},
      {"a soldier not that near does not", 4, UNIT_ARCHER, 1, 500, 400, 100, 100, 0, 0, 0, false},
      {"among archers, nearer, draw 80 replaces", 4, UNIT_ARCHER, UNIT_ARCHER, 500, 400, 100, 100, 0, 0, 80,
       true},
      {"among archers, nearer, draw 81 keeps", 4, UNIT_ARCHER, UNIT_ARCHER, 500, 400, 100, 100, 0, 0, 81,
       false},
  };
  // For a soldier against an archer at 500, the half applies to squared distances: 300 gives
  // 90000, under half of 250000, and replaces; 400 gives 160000 and does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& s = make();
    s.attack_behaviour = c.behaviour;
    Unit& first = make(ENGLISH, {c.first_at, 0, 0}, c.first_class);
    Unit& second = make(ENGLISH, {c.second_at, 0, 0}, c.second_class);
    first.hit_point = c.first_hp, second.hit_point = c.second_hp;
    first.rank = c.first_rank, second.rank = c.second_rank;
    // Seeded directly before the search, so that the prepared draw is the first one the search
    // makes.
    misc.set_seed(seed_drawing(c.draw));
    EXPECT_EQ(search(s, "X", 1000), c.second ? second.recno : first.recno);
    forget_scene();
    unit_array.clear();
  }
  // Without a behaviour nothing is chosen.
  Unit& s = make();
  // An enemy in plain range is not taken, which the next test uses to make a search come back
  // empty.
  s.attack_behaviour = 0;
  make(ENGLISH, {100, 0, 0});
  EXPECT_EQ(search(s, "X", 1000), 0);
}

// Draws 0 to 95 keep the target, which makes the 96 chances; 96 to 99 drop it and search anew.
TEST_F(UnitLookupFunctions, AnEnemySearchKeepsItsTargetWithNinetySixChancesInAHundred) {
  struct Case {
    int draw;
    int32_t answer_is_target;
  } cases[] = {{95, 1}, {96, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    Unit& s = make();
    // Without this the new search could find the same enemy again, and a dropped target would look
    // like a kept one.
    s.attack_behaviour = 0;  // a search finds nothing
    Unit& enemy = make(ENGLISH, {300, 0, 0});
    s.target_recno = enemy.recno;
    misc.set_seed(seed_drawing(c.draw));
    EXPECT_EQ(search(s, "E", 1000), c.answer_is_target ? enemy.recno : 0);
    // Dropping also clears the stored target; it is not merely left out of the answer.
    EXPECT_EQ(s.target_recno, c.answer_is_target ? enemy.recno : 0);
    forget_scene();
    unit_array.clear();
  }
  // A target out of range is dropped without a draw.
  Unit& s = make();
  // A behaviour that would choose an enemy in range. The answer 0 therefore comes from the
  // distance of 3000 against a range of 1000.
  s.attack_behaviour = 1;
  Unit& far = make(ENGLISH, {3000, 0, 0});
  s.target_recno = far.recno;
  EXPECT_EQ(search(s, "E", 1000), 0);
  EXPECT_EQ(s.target_recno, 0);
}

// The enemy is 500 from the scout but 2500 from the origin, so with range 1000 only the scout can
// see it. The question is put through another member, which shows that the whole troop is asked.
TEST_F(UnitLookupFunctions, ATroopFindsAnEnemyThroughAnyOfItsMembers) {
  Unit& leader = make_troop(2);
  Unit& scout = member(leader, 1);
  for (Unit* u : {&leader, &member(leader, 0), &scout}) u->attack_behaviour = 1;
  scout.position = {2000, 0, 0};
  make(ENGLISH, {2500, 0, 0});
  Unit& loner = make();
  loner.attack_behaviour = 1;
  EXPECT_EQ(call("FUNC(\"is_enemy_exist_for_unit_team\", " + n(member(leader, 0).recno) + ", 1000)"), 1);
  EXPECT_EQ(call("FUNC(\"is_enemy_exist_for_unit_team\", " + n(loner.recno) + ", 1000)"), 0);
  // A dead member no longer looks out for its troop, so the same enemy is now missed.
  scout.hit_point = 0;
  EXPECT_EQ(call("FUNC(\"is_enemy_exist_for_unit_team\", " + n(leader.recno) + ", 1000)"), 0);
}

// Enemies and siege weapons are found only along a clear line through the searcher's scene, from
// either side of a wall; friends need no line of sight, and a searcher drawn in no scene sees all.
TEST_F(UnitLookupFunctions, EnemiesBehindAWallAreNotSeen) {
  Scene scene;
  // The sector reaches 5000 to each side, so the wall and the units' positions below lie inside
  // it.
  SceneSector* sector = one_sector_scene(scene, D3DVECTOR{-5000, -5000, -1000}, D3DVECTOR{5000, 5000, 1000});
  // A wall 600 wide and 600 high at x = 400, facing +x.
  PlaneActor keep(wall_plane(D3DVECTOR{400, 0, 0}, D3DVECTOR{0, 300, 0}, D3DVECTOR{0, 0, 300}), sector);
  // Gives both unit types a height below the wall's top edge at 300.
  for (int16_t c : {UNIT_LIGHT_INFANTRY, UNIT_SIEGE_WEAPON}) unit_res[types[c]]->height = 200;

  // The third row looks past the wall: the line to 600, 700 crosses x = 400 at y of about 467,
  // beyond the edge at 300, and its length of about 922 is still in range. The fourth has its
  // enemy at 300, in front of the wall. The second looks from the other side, so the wall must
  // block both ways.
  struct Case {
    D3DVECTOR searcher, other;
    int16_t nation, unit_class;
    const char* filter;
    bool in_scene, found;
  } cases[] = {
      {{0, 0, 0}, {800, 0, 0}, ENGLISH, UNIT_LIGHT_INFANTRY, "E", true, false},
      {{800, 0, 0}, {0, 0, 0}, ENGLISH, UNIT_LIGHT_INFANTRY, "E", true, false},
      {{0, 0, 0}, {600, 700, 0}, ENGLISH, UNIT_LIGHT_INFANTRY, "E", true, true},
      {{0, 0, 0}, {300, 0, 0}, ENGLISH, UNIT_LIGHT_INFANTRY, "E", true, true},
      {{0, 0, 0}, {800, 0, 0}, ENGLISH, UNIT_SIEGE_WEAPON, "S", true, false},
      {{0, 0, 0}, {800, 0, 0}, FRENCH, UNIT_LIGHT_INFANTRY, "F", true, true},
      // A searcher drawn in no scene sees no enemy at all.
      {{0, 0, 0}, {800, 0, 0}, ENGLISH, UNIT_LIGHT_INFANTRY, "E", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filter << " " << c.searcher.x << " -> " << c.other.x << ","
                                    << c.other.y);
    Unit& s = make(FRENCH, c.searcher);
    s.attack_behaviour = 1;
    s.scene_sector = c.in_scene ? sector : nullptr;
    Unit& other = make(c.nation, c.other, c.unit_class);
    // The same seed in each round, so a difference between rows comes from the positions and the
    // filter, not from a draw.
    misc.set_seed(1);
    EXPECT_EQ(search(s, c.filter, 1000), c.found ? other.recno : 0);
    // Detaches the unit from the local scene before the array is cleared.
    s.scene_sector = nullptr;
    forget_scene();
    unit_array.clear();
  }
  // The wall was placed in the scene's sector, so it is released while that sector still exists,
  // and the scene is freed after it.
  keep.actor.deinit();
  scene.free_all();
}

}  // namespace
