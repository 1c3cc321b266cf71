// A unit's death and its killer's credit: energy, medals and kill counts by rank, experience by
// level difference, critical blows and the hit-count bonus, a ram's crew dying with it, a rider
// dying with the cart, morale by team, retreat instead of death, sparring in a training part, and
// the civilian counters.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "data/level_res.h"
#include "game/scenario.h"
#include "tests/support/test_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/unit_task.h"
#include "units/units_imports.h"

namespace {

// What the stand-ins of the imports answer and what they were told.
int32_t controlled = 0, control_mode = 0, hit_count = 0, scenario_mode = 0;
// One entry for each civilian reported, in order of death; true stands for a woman.
std::vector<bool> civilians;
// Record numbers of the units reported as fallen officers, in the order reported.
std::vector<int32_t> fallen;

// Points the imports at functions that read the variables above at the moment of the call, so a
// test can change an answer between two rows without installing anything again. SetUp resets those
// variables and the constants used in the expected numbers; TearDown puts the usual test imports
// back.
class UnitDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controlled = control_mode = hit_count = scenario_mode = 0;
    civilians.clear();
    fallen.clear();
    units_imports.controlled_unit = [] { return controlled; };
    units_imports.control_mode = [] { return control_mode; };
    units_imports.hit_count = [] { return hit_count; };
    units_imports.scenario_mode = [] { return scenario_mode; };
    units_imports.civilian_killed = [](bool female) { civilians.push_back(female); };
    units_imports.add_fallen_officer = [](const Unit& u) { fallen.push_back(u.recno); };
    using namespace unit_constants;
    // No levels: a kill's experience stays as it was counted.
    level_res.deinit();
    // The tables below are reckoned from these values, so changing one means reckoning the rows
    // again: energy 5, 20 and 50 by rank, a critical factor of 1.5, a bonus step of 50 % for every
    // 10 hits up to 3 steps, and morale steps of 4 and 1.5.
    ep_nor = 5;
    ep_cap = 20;
    ep_gen = 50;
    critexp = 1.5f;
    c_bonusl = 10;
    m_bonusl = 3;
    e_bonusl = 50;
    mor_ch_t = 4.0f;
    mor_ch_u = 1.5f;
    mem_exp = 0.5f;
    ld_exp = 0.25f;
    soldier = add_type("SOLDIER", RANK_INFANTRY, 50);
    captain = add_type("CAPTAIN", RANK_CAPTAIN, 150);
    general = add_type("GENERAL", RANK_GENERAL, 500);
  }
  void TearDown() override {
    // The units go first, while the types they were made from still exist.
    unit_array.clear();
    unit_res.deinit();
    use_test_imports();
  }

  // Registers a type with 100 hit points at level 1 and returns its record number, which is what
  // make takes. The number holds only until TearDown empties unit_res.
  static int16_t add_type(const char* name, int16_t rank, int32_t exp_worth,
                          int16_t unit_class = UNIT_LIGHT_INFANTRY) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.rank = rank;
    t.unit_class = unit_class;
    t.exp_worth = exp_worth;
    t.hit_points = 100;
    t.energy_points = 1000;
    t.level = 1;
    return static_cast<int16_t>(unit_res.add(std::move(t)));
  }
  // Callers keep the returned reference while they make further units, so unit_array must not move
  // its units as it grows. No nation or team is set here; tests where sides matter set them.
  static Unit& make(int16_t type) {
    Unit& u = *unit_array[unit_array.add(type)];
    u.rank = unit_res[type]->rank;
    u.ai_controlled = 1;
    return u;
  }
  // What the hit handling does before it calls on_killed.
  static void fell(Unit& u) {
    u.extra_lives = 0;
    u.set_hit_point(0);
  }

  int16_t soldier = 0, captain = 0, general = 0;
};

TEST_F(UnitDeathTest, TheKillerIsCreditedByTheVictimsRank) {
  struct Case {
    const char* what;
    int16_t* type;
    int32_t energy, medals, officer_kills;
  };
  const Case cases[] = {
      {"an infantry man", &soldier, 5, 1, 0},
      {"a captain", &captain, 20, 10, 1},
      {"a general", &general, 50, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& hero = make(general);
    // Starting from 0 makes the final energy equal to the credit for this one kill.
    hero.energy_point = 0;
    Unit& victim = make(*c.type);
    fell(victim);
    victim.on_killed(hero.recno);
    EXPECT_EQ(hero.energy_point, c.energy);
    EXPECT_EQ(hero.medal_count, c.medals);
    EXPECT_EQ(hero.kill_count, 1);
    // kill_count_b goes up for the captain and the general but not for the infantry man, whereas
    // kill_count goes up for all three.
    EXPECT_EQ(hero.kill_count_b, c.officer_kills);
    EXPECT_EQ(victim.hit_point, 0);
  }
}

TEST_F(UnitDeathTest, ExperienceFollowsTheLevelDifferenceCriticalsAndHitCount) {
  struct Case {
    const char* what;
    int16_t killer_level, victim_level;
    bool critical;
    int32_t exp_worth;
    bool controlled;
    int32_t mode, hit_count;
    int32_t experience;
  };
  // The start is worth x the victim's level. Level 5 against 3: 100 x 3 = 300, a quarter of which
  // is 75. Level 3 against 5: 100 x 5 = 500 with nothing added. However far the reduction goes, 10
  // is the least. A critical blow gives 50 x 1.5 = 75. With 25 hits 2 steps count, 50 x (1 + 2 x
  // 0.5) = 100; 90 hits would be 9 steps but stop at 3, giving 50 x 2.5 = 125.
  const Case cases[] = {
      {"same level: worth x level", 1, 1, false, 50, false, 0, 0, 50},
      {"a level-5 killer of a level-3 victim gains a quarter", 5, 3, false, 100, false, 0, 0, 75},
      {"a higher victim gives no more than its worth", 3, 5, false, 100, false, 0, 0, 500},
      {"a difference of 40 levels gives the floor of 10", 41, 1, false, 100, false, 0, 0, 10},
      {"a difference of 31 levels too", 32, 1, false, 100, false, 0, 0, 10},
      {"little worth gives the floor of 10", 1, 1, false, 5, false, 0, 0, 10},
      {"a critical blow", 1, 1, true, 50, false, 0, 0, 75},
      // 25 hits: 2 bonus steps of 50 %.
      {"the controlled hero's hit count", 1, 1, false, 50, true, 0, 25, 100},
      {"the bonus stops at M_BONUSL steps", 1, 1, false, 50, true, 0, 90, 125},
      {"no bonus in the command mode", 1, 1, false, 50, true, 4, 25, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The worth belongs to the type and not to the unit, so each row needs a type of its own.
    const int16_t type = add_type("VICTIM", RANK_INFANTRY, c.exp_worth);
    Unit& killer = make(soldier);
    killer.level = c.killer_level;
    killer.critical_ready = c.critical ? 1 : 0;
    Unit& victim = make(type);
    victim.level = c.victim_level;
    const int32_t killer_recno = killer.recno;
    // The hit count raises the experience only when the killer is the driven unit, and even then
    // not in mode 4.
    controlled = c.controlled ? killer_recno : 0;
    control_mode = c.mode;
    hit_count = c.hit_count;
    fell(victim);
    victim.on_killed(killer.recno);
    EXPECT_EQ(killer.experience, c.experience);
  }
}

TEST_F(UnitDeathTest, ARamsOperatingCrewDiesWithItAndTheOthersAreFreed) {
  UnitType ram_type;
  std::snprintf(ram_type.name, sizeof ram_type.name, "RAM");
  ram_type.unit_class = UNIT_SIEGE_WEAPON;
  ram_type.kind = UNIT_KIND_BATTERING_RAM;
  ram_type.hit_points = 300;
  ram_type.exp_worth = 100;
  ram_type.level = 1;
  // The order here fixes the slot numbers: CREW_F is 0, CREW_B is 1 and CREW_M is 2. The check on
  // slot < 2 below relies on it.
  for (uint8_t role : {CREW_F, CREW_B, CREW_M}) {
    CrewSlot slot;
    slot.role = role;
    ram_type.crew.push_back(slot);
  }
  const int16_t ram_recno = static_cast<int16_t>(unit_res.add(std::move(ram_type)));

  Unit& hero = make(general);
  Unit& ram = make(ram_recno);
  std::vector<Unit*> crew;
  for (int32_t slot = 0; slot < 3; ++slot) {
    Unit& m = make(soldier);
    // The bond is kept at both ends: the man knows his engine, slot and position, and the engine
    // holds his record number. Writing to ram.crew[slot] needs the ram to have got its three
    // places from the type when it was made.
    m.manned_engine = ram.recno;
    m.engine_slot = slot;
    m.crew_position = slot;
    ram.crew[size_t(slot)] = m.recno;
    crew.push_back(&m);
  }
  fell(ram);
  ram.on_killed(hero.recno);

  // The ram and its front and back crew.
  EXPECT_EQ(hero.kill_count, 3);
  for (int slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(slot);
    const Unit& m = *crew[size_t(slot)];
    // Slots 0 and 1 die with the ram although only the ram was felled, and both are credited to
    // the hero, giving 3 kills. Slot 2 lives. The ties to the engine are undone for the dead and
    // the living alike.
    EXPECT_EQ(m.is_dead(), slot < 2);
    EXPECT_EQ(m.manned_engine, 0);
    EXPECT_EQ(m.crew_position, -1);
  }
  EXPECT_EQ(ram.crew_b, std::vector<int32_t>(3, 0));
}

TEST_F(UnitDeathTest, ACartsRiderDiesWithIt) {
  Unit& hero = make(general);
  Unit& cart = make(soldier);
  Unit& rider = make(soldier);
  // Both ends of the link are set. The cart is of the plain soldier type here, so it is the link
  // and not the type that takes the rider along.
  cart.cart_rider_recno = rider.recno;
  rider.cart_recno = cart.recno;
  fell(cart);
  cart.on_killed(hero.recno);
  // The rider was never brought to 0 itself. It dies through the cart's on_killed, which also
  // clears both links and credits the hero with a second kill.
  EXPECT_TRUE(rider.is_dead());
  EXPECT_EQ(rider.cart_recno, 0);
  EXPECT_EQ(cart.cart_rider_recno, 0);
  EXPECT_EQ(hero.kill_count, 2);
}

TEST_F(UnitDeathTest, MoraleRisesForTheKillersTeamAndFallsForTheVictims) {
  struct Member {
    int16_t nation, team;
    // Both start from 50. A kill gives 50 - 8 = 42 and 50 + 8 = 58. In a death without a killer
    // the rest of the nation goes to 50 - 1.5 = 48.5, cut to 48: the new morale is cut, not the
    // step, which would give 49.
    int32_t after_kill, after_death;
  };
  // Victim: nation 1, team 5. Killer: nation 2, team 7. A kill moves morale by (1 + 1) x 4; a death
  // without a killer by 1 x 4 for the team and 1 x 1.5 (truncated) for the rest of the nation.
  const Member members[] = {
      {1, 5, 42, 46},  // the victim's team
      {1, 6, 50, 48},  // the victim's nation, another team
      {2, 7, 58, 50},  // the killer's team
      {2, 8, 50, 50},  // the killer's nation, another team
      {3, 5, 50, 50},  // another nation with the victim's team number
  };
  // The killer exists in both passes, but die isn't told of it, so its team must stay at 50 in the
  // second.
  for (bool with_killer : {true, false}) {
    SCOPED_TRACE(with_killer ? "on_killed" : "die");
    Unit& killer = make(soldier);
    killer.nation_recno = 2;
    killer.team_id = 7;
    Unit& victim = make(soldier);
    victim.nation_recno = 1;
    victim.team_id = 5;
    std::vector<Unit*> units;
    for (const Member& m : members) {
      Unit& u = make(soldier);
      u.nation_recno = m.nation;
      u.team_id = m.team;
      u.morale = 50;
      units.push_back(&u);
    }
    fell(victim);
    if (with_killer)
      victim.on_killed(killer.recno);
    else
      victim.die();
    for (size_t i = 0; i < units.size(); ++i)
      EXPECT_EQ(units[i]->morale, with_killer ? members[i].after_kill : members[i].after_death) << i;
    // The second pass starts from an empty array, without the bystanders and the dead of the
    // first. The references made in this pass are dead from here on.
    unit_array.clear();
  }
}

TEST_F(UnitDeathTest, ARetreatingUnitSurvivesOnceWithOneHitPoint) {
  Unit& hero = make(general);
  Unit& victim = make(captain);
  victim.make_leader();
  victim.retreat = 1;
  UnitTask attack;
  // Any task other than IDLE will do; it only has to differ from the one the retreat leaves
  // behind.
  attack.init(UnitTask::IDLE + 1, 5, 0, 0, 0, 0);
  victim.task = attack;
  fell(victim);
  victim.on_killed(hero.recno);
  EXPECT_EQ(victim.hit_point, 1);
  EXPECT_FALSE(victim.is_dead());
  EXPECT_EQ(victim.invincibility_time, INT32_MAX);
  // retreat goes from 1 to -1 once it is used, and the unit also loses its leadership and its
  // task. The killer is credited all the same, as if the victim had died.
  EXPECT_EQ(victim.retreat, -1);
  EXPECT_EQ(victim.task.code, UnitTask::IDLE);
  EXPECT_FALSE(victim.is_troop_leader());
  EXPECT_EQ(hero.kill_count, 1);

  // Killed again it dies.
  fell(victim);
  // The retreat left invincibility_time at INT32_MAX, yet the unit must die now: neither that nor
  // the spent retreat saves it again. This time the task ends as NONE instead of IDLE, and the
  // second credit brings the kills to 2.
  victim.on_killed(hero.recno);
  EXPECT_TRUE(victim.is_dead());
  EXPECT_EQ(victim.task.code, UnitTask::NONE);
  EXPECT_EQ(hero.kill_count, 2);
}

TEST_F(UnitDeathTest, SparringInATrainingPartKillsNobody) {
  struct Case {
    const char* what;
    int32_t mode;
    int32_t victim_invincible, killer_invincible;
    bool killed, dies_without_killer;
  };
  // With a killer the victim is spared only in training and only if both are invincible. Without
  // one, its own flag is enough in training. Hence the second row, where the same victim dies to
  // an ordinary killer but not by die.
  const Case cases[] = {
      {"two sparring units in training", Scenario::TRAINING, 1, 1, false, false},
      {"a sparring unit hit by an ordinary one", Scenario::TRAINING, 1, 0, true, false},
      {"an ordinary unit in training", Scenario::TRAINING, 0, 1, true, true},
      {"sparring outside training", Scenario::BATTLE, 1, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scenario_mode = c.mode;
    for (bool with_killer : {true, false}) {
      Unit& killer = make(soldier);
      killer.invincible = c.killer_invincible;
      Unit& victim = make(soldier);
      victim.invincible = c.victim_invincible;
      victim.nation_recno = 1;
      victim.team_id = 1;
      Unit& mate = make(soldier);
      mate.nation_recno = 1;
      mate.team_id = 1;
      // The mate serves as the witness: its morale drops below 50 only if the death was carried
      // through. Units of earlier passes stay in the array, so each pass makes a new mate and sets
      // it to 50.
      mate.morale = 50;
      fell(victim);
      if (with_killer) {
        victim.on_killed(killer.recno);
        EXPECT_EQ(killer.kill_count, c.killed ? 1 : 0);
        EXPECT_EQ(mate.morale < 50, c.killed);
      } else {
        victim.die();
        EXPECT_EQ(mate.morale < 50, c.dies_without_killer);
      }
    }
  }
}

TEST_F(UnitDeathTest, CiviliansOfAFriendlySideAreCounted) {
  UnitType woman;
  std::snprintf(woman.name, sizeof woman.name, "WOMAN");
  woman.unit_class = UNIT_CITIZEN;
  woman.gender = 'F';
  woman.hit_points = 10;
  const int16_t woman_type = static_cast<int16_t>(unit_res.add(std::move(woman)));
  const int16_t man_type = add_type("MAN", RANK_INFANTRY, 10, UNIT_CITIZEN);

  Unit& hero = make(general);
  // Neither hero nor victims are given a nation, so they aren't set apart as different sides. The
  // soldier comes last to show that only citizens are reported.
  for (int16_t type : {woman_type, man_type, soldier}) {
    Unit& victim = make(type);
    fell(victim);
    victim.on_killed(hero.recno);
  }
  // The woman gives true, the man, whose type sets no gender, gives false, and the soldier adds no
  // entry.
  EXPECT_EQ(civilians, (std::vector<bool>{true, false}));
}

TEST_F(UnitDeathTest, GeneralsAndKingsAreRememberedAsFallenOfficers) {
  Unit& hero = make(general);
  Unit& officer = make(general);
  Unit& captain_unit = make(captain);
  fell(officer);
  officer.on_killed(hero.recno);
  fell(captain_unit);
  captain_unit.die();
  // Only the general is listed. The captain counts as an officer for medals and kill_count_b, but
  // isn't remembered here.
  EXPECT_EQ(fallen, std::vector<int32_t>{officer.recno});
}

}  // namespace
