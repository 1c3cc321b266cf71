// The small rules of a unit: bearings and elevations, its nation's lists and strength, hostility and
// alliance, rank changes (an unknown rank refused), attribute steps, invincibility, troop morale,
// attacks, and accuracy, blocking and aim error with the difficulty's factors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "data/nation_res.h"
#include "data/race_res.h"
#include "foundation/game_set.h"
#include "foundation/misc.h"
#include "game/config.h"
#include "game/game_settings.h"
#include "nations/nation_array.h"
#include "platform/os/os_path.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// Works on the global unit_array, unit_res and units_imports. Each test gets one registered
// soldier type, and units are made from it or from altered copies of it.
class UnitRulesTest : public ::testing::Test {
 protected:
  // The 200 hit points and 50 energy points set here are the base of the numbers expected in the
  // tests below, such as 210 after a strength step.
  void SetUp() override {
    captured_boxes().clear();
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "SOLDIER");
    t.hit_points = 200;
    t.energy_points = 50;
    t.unit_class = UNIT_LIGHT_INFANTRY;
    soldier = static_cast<int16_t>(unit_res.add(std::move(t)));
  }
  // Units are removed before the types they were made from. Some tests replace
  // units_imports.controlled_unit, so the test imports are installed again after each one.
  void TearDown() override {
    unit_array.clear();
    unit_res.deinit();
    use_test_imports();
  }
  // Type 0 stands for the soldier. Tests keep the returned reference while they make more units,
  // so adding a unit must not move the earlier ones.
  Unit& make(int16_t type = 0) { return *unit_array[unit_array.add(type ? type : soldier)]; }

  int16_t soldier = 0;
};

TEST_F(UnitRulesTest, BearingsAndElevations) {
  Unit& u = make();
  u.position = D3DVECTOR{100, 200, 50};
  u.facing = PI / 2;  // facing +y
  struct Case {
    const char* what;
    D3DVECTOR point;
    float bearing;
  };
  // Bearings are in degrees although the facing is in radians, and they grow to the right: for
  // {200, 300} the direction is 45 degrees, and the facing of 90 less 45 gives 45. A point
  // straight above the unit has no direction and answers 0, whatever its height.
  const Case cases[] = {
      {"straight ahead", {100, 300, 0}, 0.0f},
      {"straight behind", {100, 100, 0}, 180.0f},
      {"at the facing + 90 degrees: the left", {0, 200, 0}, -90.0f},
      {"at the facing - 90 degrees: the right", {200, 200, 0}, 90.0f},
      {"ahead to the right", {200, 300, 0}, 45.0f},
      {"on the unit", {100, 200, 900}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(u.bearing_to_point(c.point), c.bearing, 1e-3f);
    // The facing less the bearing points at the point.
    if (c.point.x != u.position.x || c.point.y != u.position.y) {
      const float back = u.facing - c.bearing * PI / 180.0f;
      const float want = std::atan2(c.point.y - u.position.y, c.point.x - u.position.x);
      // The remainder folds the difference into -PI to PI, so two angles a full turn apart count
      // as equal.
      EXPECT_NEAR(std::remainder(back - want, 2 * PI), 0.0f, 1e-4f);
    }
  }
  Unit& other = make();
  other.position = D3DVECTOR{100, 100, 50};
  EXPECT_NEAR(u.bearing_to_unit(other.recno), 180.0f, 1e-3f);

  struct Height {
    D3DVECTOR point;
    float elevation;
  };
  // Elevation is measured from the unit's own height of 50: {100, 300, 150} lies 100 up and 100
  // across, so 45 degrees. With no horizontal distance the answer is 90, for the point above and
  // the point below alike.
  const Height heights[] = {{{100, 200, 500}, 90},
                            {{100, 200, -500}, 90},
                            {{100, 300, 150}, 45},
                            {{100, 300, -50}, -45},
                            {{130, 240, 50}, 0}};
  for (const Height& h : heights) EXPECT_NEAR(u.elevation_to_point(h.point), h.elevation, 1e-3f);
}

TEST_F(UnitRulesTest, AnUnknownRankIsRefusedAndACaptainLeadsHisOwnTroop) {
  Unit& leader = make();
  leader.make_leader();
  Unit& man = make();
  // Membership is stored on both sides, the man's leader_recno and the leader's member list, so
  // setting it up by hand has to fill in both.
  man.leader_recno = leader.recno;
  leader.troop->members.push_back(man.recno);
  for (int32_t bad : {-1, 6, 1000}) {
    SCOPED_TRACE(bad);
    // The boxes are cleared for each value so that the size check proves exactly one message per
    // refused rank.
    captured_boxes().clear();
    man.set_rank(bad);
    EXPECT_EQ(man.rank, RANK_INFANTRY);
    ASSERT_EQ(captured_boxes().size(), 1u);
    EXPECT_NE(captured_boxes()[0].text.find("no rank " + std::to_string(bad)), std::string::npos);
  }
  // Cavalry is still a follower's rank: the man keeps his leader and gets no troop of his own.
  man.set_rank(RANK_CAVALRY);
  EXPECT_EQ(man.leader_recno, leader.recno);
  EXPECT_EQ(man.troop, nullptr);
  // Becoming captain undoes the membership on both sides, leader_recno and the old leader's list,
  // and gives the man a troop of his own.
  man.set_rank(RANK_CAPTAIN);
  EXPECT_EQ(man.rank, RANK_CAPTAIN);
  EXPECT_EQ(man.leader_recno, 0);
  EXPECT_TRUE(leader.troop->members.empty());
  EXPECT_NE(man.troop, nullptr);
}

TEST_F(UnitRulesTest, StrengthOfAUnitAndItsTroop) {
  Unit& leader = make();
  leader.make_leader();
  Unit& a = make();
  Unit& b = make();
  b.hit_point = 0;  // dead but not deleted: it still counts
  // 999 names no unit and must be skipped, as a member list can hold numbers that no longer lead
  // to one.
  leader.troop->members = {a.recno, b.recno, 999};
  EXPECT_FLOAT_EQ(leader.strength_value(), 2.0f);
  // Three units of 2 each, the leader included: 2 + 2 + 2. The dead one adds its full 2, so the
  // value does not follow the current hit points.
  EXPECT_FLOAT_EQ(leader.troop_strength(), 6.0f);
  // Without a troop, a unit's troop strength is just its own.
  EXPECT_FLOAT_EQ(a.troop_strength(), 2.0f);
}

TEST_F(UnitRulesTest, AttributeStepsRaiseAndLowerTheirValues) {
  using namespace unit_constants;
  // The step sizes are globals, set here so that the expected values do not depend on loaded data.
  // Strength and defense also raise the maximum hit points, by the step times its hit point value:
  // 1 * 10 for strength and 2 * 5 for defense, both 10.
  str_per = 1, str_hp = 10, def_per = 2, def_hp = 5, dex_per = 3, lds_per = 4, hp_per = 20, ep_per = 7;
  struct Case {
    uint32_t type;
    int16_t strength, defense, dexterity, leadership;
    int32_t max_hp, max_ep;
    int16_t points;
  };
  const Case cases[] = {
      {1, 1, 0, 0, 0, 10, 0, -1}, {2, 0, 0, 3, 0, 0, 0, -1},  {3, 0, 2, 0, 0, 10, 0, -1},
      {5, 0, 0, 0, 4, 0, 0, -1},  {6, 0, 0, 0, 0, 20, 0, -1}, {7, 0, 0, 0, 0, 0, 7, -1},
      {4, 0, 0, 0, 0, 0, 0, 0},  // charisma: nothing, no point taken
      {99, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // A new unit for each row, so that no step builds on the one before.
    Unit& u = make();
    u.attribute_points = 5;
    // The result is 1 even for types 4 and 99, which change nothing, so it does not tell whether a
    // point was spent.
    EXPECT_EQ(u.change_attribute(c.type, false, 0), 1);
    EXPECT_EQ(u.strength_base, c.strength);
    EXPECT_EQ(u.defense_base, c.defense);
    EXPECT_EQ(u.dexterity_base, c.dexterity);
    EXPECT_EQ(u.leadership_base, c.leadership);
    EXPECT_EQ(u.max_hit_point_base, 200 + c.max_hp);
    EXPECT_EQ(u.hit_point, 200 + c.max_hp);  // a rising maximum raises the points with it
    EXPECT_EQ(u.max_energy_point_base, 50 + c.max_ep);
    EXPECT_EQ(u.energy_point, 50 + c.max_ep);
    EXPECT_EQ(u.attribute_points, 5 + c.points);
    // Lowering takes it back and returns the point.
    u.change_attribute(c.type, true, 0);
    EXPECT_EQ(u.strength_base, 0);
    EXPECT_EQ(u.max_hit_point_base, 200);
    // The hit points had risen with the maximum, for example to 210, and must come down with it to
    // 200.
    EXPECT_EQ(u.hit_point, 200);
    EXPECT_EQ(u.max_energy_point_base, 50);
    EXPECT_EQ(u.attribute_points, 5);
  }
  // Lowering the hit points at full health cuts them to the new maximum.
  Unit& full = make();
  // This unit has had no raise before: the step of 20 goes below the type's own 200, to 180.
  full.change_attribute(6, true, 0);
  EXPECT_EQ(full.max_hit_point_base, 180);
  EXPECT_EQ(full.hit_point, 180);
}

TEST_F(UnitRulesTest, InvincibilityKeepsTheLivesAcrossTwoRounds) {
  Unit& u = make();
  u.extra_lives = 3;
  u.hit_point = 20;
  // The second round shows that switching off restores the lives fully enough for the next
  // switch-on to save 3 again.
  for (int round = 0; round < 2; ++round) {
    u.set_invincible(1);
    EXPECT_EQ(u.extra_lives, 1);
    EXPECT_EQ(u.hit_point, 200);
    // A repeated switch-on must not save again: extra_lives is 1 by now, and storing that over the
    // 3 would lose the real count.
    u.set_invincible(1);  // again: nothing
    EXPECT_EQ(u.saved_extra_lives, 3);
    u.set_invincible(0);
    EXPECT_EQ(u.extra_lives, 3);
  }
}

TEST_F(UnitRulesTest, TroopMoraleIsTheMeanOfTheLivingMembers) {
  Unit& leader = make();
  leader.make_leader();
  leader.team_id = 4;
  leader.morale = 100;
  Unit& a = make();
  Unit& b = make();
  a.morale = 40, b.morale = 70;
  for (Unit* m : {&a, &b}) m->team_id = 4, m->leader_recno = leader.recno;
  // 999 leads to no unit and must stay out of the divisor too: (100 + 40 + 70) / 3 is 70, while
  // dividing by four would give 52.
  leader.troop->members = {a.recno, b.recno, 999};
  EXPECT_EQ(leader.troop_morale(), 70);
  // A member answers for the whole troop by way of its leader_recno, so the result is the same as
  // the leader's.
  EXPECT_EQ(a.troop_morale(), 70);
  Unit& alone = make();
  alone.morale = 33;
  EXPECT_EQ(alone.troop_morale(), 33);
  // A member whose leader is gone answers its own morale.
  a.leader_recno = 999;
  EXPECT_EQ(a.troop_morale(), 40);
}

TEST_F(UnitRulesTest, AccuracyBlockingAndAimErrorFollowTheDifficulty) {
  struct Type {
    int16_t rank, unit_class;
    int16_t accuracy;
  };
  // Rank is looked at before class: a general has 90 even as an archer, but a captain's rank does
  // not count, so his archer class gives 30. An infantryman who is neither archer nor crossbow man
  // has 50.
  const Type types[] = {{RANK_GENERAL, UNIT_ARCHER, 90},
                        {RANK_KING, UNIT_CITIZEN, 90},
                        {RANK_CAPTAIN, UNIT_ARCHER, 30},
                        {RANK_INFANTRY, UNIT_CROSSBOW_MAN, 30},
                        {RANK_INFANTRY, UNIT_POLEMAN, 50}};
  for (const Type& t : types) {
    // A changed copy is added as a new type, so the shared soldier keeps its values for the units
    // made later.
    UnitType ut = *unit_res[soldier];
    ut.rank = t.rank;
    ut.unit_class = t.unit_class;
    Unit& u = make(static_cast<int16_t>(unit_res.add(std::move(ut))));
    EXPECT_EQ(u.accuracy, t.accuracy);
  }
  Unit& u = make();
  unit_constants::blockper = 40;
  // Only the factors for difficulties 0 and 3 are set, as the checks below use no others.
  accuracy_factor[0] = 0.5f, accuracy_factor[3] = 1.25f;
  block_factor[0] = 0.25f, block_factor[3] = 1.5f;
  const uint8_t saved = config.difficulty;
  config.difficulty = 0;
  // The base accuracy of 50 times 0.5 is 25, and the block value of 40 times 0.25 is 10.
  EXPECT_EQ(u.current_accuracy(), 25);
  EXPECT_EQ(u.block_chance(), 10);
  config.difficulty = 3;
  // 50 * 1.25 is 62.5, and the fraction is dropped.
  EXPECT_EQ(u.current_accuracy(), 62);
  EXPECT_EQ(u.block_chance(), 60);
  config.difficulty = 9;  // outside the four: no factor
  EXPECT_EQ(u.current_accuracy(), 50);
  EXPECT_EQ(u.block_chance(), 40);
  config.difficulty = saved;

  // The error stays strictly below this value, so 5 allows -4 to 4.
  unit_constants::arr_accu = 5;
  // A fixed seed makes the 300 draws the same in every run, so the check for both signs cannot
  // fail by chance.
  misc.set_seed(1);
  bool negative = false, positive = false;
  for (int i = 0; i < 300; ++i) {
    const int e = u.random_aim_error();
    ASSERT_LT(std::abs(e), 5);
    negative |= e<0, positive |= e> 0;
  }
  EXPECT_TRUE(negative && positive);
  // The player's own unit never misses by chance.
  static int32_t hero = 0;
  // The hero is static so that the lambda can read it without a capture.
  hero = u.recno;
  units_imports.controlled_unit = [] { return hero; };
  for (int i = 0; i < 20; ++i) EXPECT_EQ(u.random_aim_error(), 0);
}

TEST_F(UnitRulesTest, AttackActionsAndCombos) {
  Unit& u = make();
  // The attack codes have gaps: 25 is one but 26 is not, 28 to 34 all are but 35 is not, and 70 is
  // but 71 is not. A plain range test would not do.
  for (int16_t code : {8, 25, 28, 29, 30, 31, 32, 33, 34, 70, 73, 83}) {
    u.action = code;
    EXPECT_TRUE(u.is_attack_action()) << code;
  }
  for (int16_t code : {1, 7, 26, 35, 71, 84}) {
    u.action = code;
    EXPECT_FALSE(u.is_attack_action()) << code;
  }
  u.combo_letters[0] = 'A';
  u.combo_count = 3;
  u.combo_step = 2;
  // Resetting clears the letters, the count and the step together, except when the count is -1,
  // which has to survive.
  u.reset_combo();
  EXPECT_EQ(u.combo_letters[0], 0);
  EXPECT_EQ(u.combo_count, 0);
  EXPECT_EQ(u.combo_step, 0);
  u.combo_count = -1;  // locked input stays locked
  u.reset_combo();
  EXPECT_EQ(u.combo_count, -1);
}

TEST_F(UnitRulesTest, CrewIsCompleteWhenEveryMatchingSlotIsManned) {
  UnitType t = *unit_res[soldier];
  CrewSlot m, f, b;
  m.role = CREW_M, f.role = CREW_F, b.role = CREW_B;
  t.crew = {m, f, b};
  Unit& engine = make(static_cast<int16_t>(unit_res.add(std::move(t))));
  struct Case {
    std::vector<int32_t> crew;
    uint8_t mask;
    bool complete;
  };
  // The crew numbers name no existing units here; a slot counts as manned when its number is not
  // 0. In {5, 0, 6} with mask 1 the empty middle slot has role F, which the mask does not match,
  // so the crew is complete. Mask 4 matches no slot, and that answers false even with all three
  // manned.
  const Case cases[] = {
      // Mask 1 matches the roles M (1) and B (3), mask 2 the roles F (2) and B.
      {{0, 0, 0}, 1, false}, {{5, 0, 0}, 1, false}, {{5, 0, 6}, 1, true},
      {{5, 0, 0}, 2, false}, {{0, 7, 6}, 2, true},  {{5, 7, 6}, 4, false},  // no slot matches
  };
  for (const Case& c : cases) {
    engine.crew = c.crew;
    EXPECT_EQ(engine.crew_complete(c.mask), c.complete);
  }
  Unit& plain = make();
  // A type without crew slots is never complete, by the same rule that at least one slot must
  // match.
  EXPECT_FALSE(plain.crew_complete(1));
}

// ---- nations -------------------------------------------------------------------------------------

class UnitNationTest : public UnitRulesTest {
 protected:
  // The working directory changes first because the tables are loaded from the sample data, and
  // the cached listings are dropped so that files are looked up there. The game set is selected
  // before the tables load. The tests use nations 1 to 3, hence the size check.
  void SetUp() override {
    UnitRulesTest::SetUp();
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
    race_res.init();
    nation_res.init();
    nation_array.init();
    ASSERT_GE(nation_array.size(), 3);
  }
  // Units go while their nations still exist, then the tables are released in the reverse order of
  // loading. The listings are forgotten after the directory changes back, so none from the sample
  // data remain.
  void TearDown() override {
    unit_array.clear();
    nation_array.deinit();
    nation_res.deinit();
    race_res.deinit();
    game_set.free();
    cwd_.reset();
    os::Path::forget_listings();
    UnitRulesTest::TearDown();
  }
  // Held by pointer because the directory change must begin in SetUp and end in the middle of
  // TearDown, not with the fixture object's own lifetime.
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(UnitNationTest, ANationCountsItsUnitsAndTheirStrengthOnce) {
  Unit& u = make();
  Nation& n1 = *nation_array[1];
  Nation& n2 = *nation_array[2];
  // The checks compare against these starting values, so they hold whatever the nations begin
  // with.
  const int32_t strength = n1.military_strength, count = n1.unit_count, count2 = n2.unit_count;
  u.set_nation(1);
  EXPECT_EQ(n1.unit_count, count + 1);
  // The unit adds its 200 hit points times the rank weight, so 200 here.
  EXPECT_EQ(n1.military_strength, strength + 200);  // infantry: rank weight 1
  u.set_nation(1);                                  // the same again: nothing
  EXPECT_EQ(n1.unit_count, count + 1);
  EXPECT_EQ(n1.military_strength, strength + 200);
  u.set_nation(2);
  EXPECT_EQ(n1.unit_count, count);
  // Leaving must take off exactly what joining added, or the totals would drift with each change
  // of nation.
  EXPECT_EQ(n1.military_strength, strength);
  EXPECT_EQ(n2.unit_count, count2 + 1);
  EXPECT_EQ(u.get_nation(), &n2);
  u.set_nation(0);
  EXPECT_EQ(n2.unit_count, count2);
  EXPECT_EQ(u.get_nation(), nullptr);
}

TEST_F(UnitNationTest, HostilityAndAlliance) {
  // Hostility is set from both sides, once in each nation's own relations.
  nation_array[1]->set_hostile(2, true);
  nation_array[2]->set_hostile(1, true);
  nation_array[1]->set_relation_status(3, 4, true);
  Unit& a = make();
  a.set_nation(1);
  Unit& enemy = make();
  enemy.set_nation(2);
  Unit& ally = make();
  ally.set_nation(3);
  Unit& friend_ = make();
  friend_.set_nation(1);
  Unit& stateless = make();
  EXPECT_TRUE(a.is_hostile_to(enemy.recno));
  EXPECT_FALSE(a.is_hostile_to(ally.recno));
  EXPECT_FALSE(a.is_hostile_to(friend_.recno));
  EXPECT_FALSE(a.is_hostile_to(stateless.recno));  // a unit of no nation is nobody's enemy ...
  EXPECT_TRUE(stateless.is_hostile_to(a.recno));   // ... but is hostile to every nation's unit
  // A number that leads to no unit is not hostile, so callers may pass one that has gone stale.
  EXPECT_FALSE(a.is_hostile_to(999));
  EXPECT_TRUE(a.is_hostile_to_nation(2));
  EXPECT_FALSE(a.is_hostile_to_nation(0));
  EXPECT_TRUE(a.is_allied_with(ally.recno));
  // Units of the same nation count as allied, with no relation to be set.
  EXPECT_TRUE(a.is_allied_with(friend_.recno));
  EXPECT_FALSE(a.is_allied_with(enemy.recno));
  EXPECT_FALSE(a.is_allied_with(stateless.recno));
  EXPECT_TRUE(a.is_allied_with_nation(1));
  EXPECT_TRUE(a.is_allied_with_nation(3));
  EXPECT_FALSE(a.is_allied_with_nation(2));
  EXPECT_FALSE(a.is_allied_with_nation(0));

  // A dead enemy is no threat; the player's dead unit still is.
  enemy.hit_point = 0;
  // With the hit points at 0, the extra lives are set to 0 as well, so that the unit has none left
  // to return with.
  enemy.extra_lives = 0;
  EXPECT_FALSE(a.is_hostile_to(enemy.recno));
  static int32_t hero = 0;
  hero = enemy.recno;
  // Only the controlled unit changes between this check and the one before: the same dead enemy
  // becomes hostile again once it is the player's.
  units_imports.controlled_unit = [] { return hero; };
  EXPECT_TRUE(a.is_hostile_to(enemy.recno));
}

}  // namespace
