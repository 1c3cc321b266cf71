// Experience and levels on the sample tables: the level loop, what gains nothing, sharing with the
// troop and its leader, set_level, paying for upgrades, prerequisites, spare skill points and the
// announcement of another general's rise.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/level_res.h"
#include "foundation/frame_clock.h"
#include "foundation/game_set.h"
#include "game/scenario.h"
#include "platform/os/os_path.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "units/upgrade_res.h"

namespace {

// What the stand-ins of the imports answer and what they were told.
int32_t controlled = 0, scenario_mode = 0, command_points = 0, banners = 0, messages = 0;
// Keeps the amount of each call, so a test can check how often a text was shown as well as its
// number.
std::vector<int32_t> texts;

// The fixture loads the real level and upgrade tables of the sample data and replaces the imports
// with counters. The tests give units experience, levels or points and compare the results with
// the rows of those tables, so most expected values follow the data instead of being written out.
class UnitLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory changes before any table is loaded, and the object is kept as a member so that
    // the change lasts for the whole test. Directory listings are forgotten at both changes, as
    // those remembered from one directory do not hold in the other.
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
    level_res.init();
    upgrade_res.init();
    // Fixed here so that the expected values can be worked out: 5 maximum hit points for a point
    // of strength, 3 for a point of defense, half of a leader's gain shared among the members and
    // a quarter of a member's gain for the leader.
    unit_constants::str_hp = 5;
    unit_constants::def_hp = 3;
    unit_constants::mem_exp = 0.5f;
    unit_constants::ld_exp = 0.25f;
    frame_clock.game_ms = 1234;
    controlled = scenario_mode = command_points = banners = messages = 0;
    texts.clear();
    units_imports.controlled_unit = [] { return controlled; };
    units_imports.scenario_mode = [] { return scenario_mode; };
    units_imports.show_level_up = [] { ++banners; };
    units_imports.add_experience_text = [](int32_t a) { texts.push_back(a); };
    units_imports.add_command_points = [](int32_t a) { command_points += a; };
    units_imports.show_message = [](const char*) { ++messages; };
    // Added only after upgrade_res.init(), because add_type looks the upgrade list up by name.
    hero = add_type("HERO", RANK_GENERAL, "HERO_UPGRADES");
    soldier = add_type("SOLDIER", RANK_INFANTRY, "SOLDIER_UPGRADES");
  }
  void TearDown() override {
    // Units go first, then the types and tables they refer to; the working directory is put back
    // once the data is closed.
    unit_array.clear();
    unit_res.deinit();
    upgrade_res.deinit();
    level_res.deinit();
    game_set.free();
    cwd_.reset();
    os::Path::forget_listings();
    use_test_imports();
  }

  // A null list gives list number 0, a type that is taught no upgrades. The level starts at 1,
  // which the expected levels in the tests build on.
  static int16_t add_type(const char* name, int16_t rank, const char* list,
                          int16_t unit_class = UNIT_LIGHT_INFANTRY) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    std::snprintf(t.display_name, sizeof t.display_name, "%s", name);
    t.rank = rank;
    t.unit_class = unit_class;
    t.hit_points = 100;
    t.energy_points = 50;
    t.level = 1;
    t.upgrade_list = list ? upgrade_res.find_unit_list(list) : 0;
    return static_cast<int16_t>(unit_res.add(std::move(t)));
  }
  static Unit& make(int16_t type) {
    Unit& u = *unit_array[unit_array.add(type)];
    u.rank = unit_res[type]->rank;
    return u;
  }
  // Links both sides: the leader's troop lists the member's record number and the member holds the
  // leader's. The troop is made only on the first call, so further members join the same one.
  static void join(Unit& leader, Unit& member) {
    if (!leader.troop) leader.make_leader();
    leader.troop->members.push_back(member.recno);
    member.leader_recno = leader.recno;
  }
  // The entry of a learned upgrade, null when not learned.
  static UnitUpgradeEntry* learned(const Unit& u, const char* name) {
    const int16_t wanted = static_cast<int16_t>(upgrade_res.find(name));
    for (int32_t i = 1; i <= u.upgrades.count(); ++i)
      if (u.upgrades[i]->upgrade == wanted) return u.upgrades[i];
    return nullptr;
  }
  // The result is dereferenced at once, so the name must be in the sample tables.
  static const Upgrade& upgrade(const char* name) { return *upgrade_res.get(upgrade_res.find(name)); }

  std::unique_ptr<ScopedCwd> cwd_;
  int16_t hero = 0, soldier = 0;
};

// The row of level N holds the experience needed to leave level N. The amount of row 2 therefore
// passes two thresholds in one call and takes a unit from 1 to 3, granting the points of rows 1
// and 2. There are two banners, one for a level, but a single experience text for the whole
// amount.
TEST_F(UnitLevelTest, ExperienceForTwoLevelsGrantsBothRows) {
  const LevelRow& one = *level_res.find(1);
  const LevelRow& two = *level_res.find(2);
  ASSERT_LT(one.experience, two.experience);
  Unit& u = make(hero);
  controlled = u.recno;
  const int16_t attributes = u.attribute_points, skills = u.skill_points;
  // Set to 1 so that the later comparison shows the rise in level filling the hit points up.
  u.hit_point = 1;

  u.gain_experience(two.experience, false, false);
  EXPECT_EQ(u.level, 3);
  EXPECT_EQ(u.experience, two.experience);
  EXPECT_EQ(u.attribute_points, attributes + one.attribute_points + two.attribute_points);
  EXPECT_EQ(u.skill_points, skills + one.combo_points + two.combo_points);
  EXPECT_EQ(banners, 2);
  EXPECT_EQ(texts, std::vector<int32_t>{two.experience});
  EXPECT_EQ(command_points, two.experience);
  EXPECT_EQ(u.hit_point, u.max_hit_point());
  EXPECT_EQ(u.level_up_shown, 1);
  EXPECT_EQ(u.level_up_time, 1234u);
  EXPECT_EQ(u.upgrade_time, 1234u);
  // The heroes' list teaches STR_UP at level 2: learned, not yet paid.
  const UnitUpgradeEntry* str = learned(u, "STR_UP");
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(str->level, 1);
  EXPECT_EQ(str->applied, 0);

  // Below the next threshold nothing more happens.
  EXPECT_EQ(u.level_up(false), 0);
  EXPECT_EQ(banners, 2);
}

TEST_F(UnitLevelTest, SiegeWeaponsAndTrainingPartsGainNothing) {
  const int16_t ram = add_type("RAM", RANK_INFANTRY, nullptr, UNIT_SIEGE_WEAPON);
  struct Case {
    const char* what;
    int16_t type;
    int32_t mode;
    int32_t experience;
  };
  const Case cases[] = {
      {"a soldier in battle", soldier, Scenario::BATTLE, 50},
      {"a soldier in a training part", soldier, Scenario::TRAINING, 0},
      {"a siege weapon", ram, Scenario::BATTLE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scenario_mode = c.mode;
    Unit& u = make(c.type);
    u.gain_experience(50, true, false);
    EXPECT_EQ(u.experience, c.experience);
  }
}

// The share is given on top and taken from nobody: the one who gains keeps the full 90. With two
// live members and a dead one, half of 90 is 45, split by three gives 15 each. A member's leader
// gets a quarter, 22.5 cut to 22.
TEST_F(UnitLevelTest, ExperienceIsSharedWithTheTroopAndTheLeader) {
  // Amounts below the first threshold, so that no level is gained and no member raised.
  ASSERT_GT(level_res.find(1)->experience, 90);
  struct Case {
    const char* what;
    int members;  // live members; one dead member joins when `with_dead`
    bool with_dead;
    bool member_gains;  // the first member gains instead of the leader
    int32_t leader, member;
  };
  const Case cases[] = {
      {"a leader without members shares nothing", 0, false, false, 90, 0},
      {"a leader's share is split over every member, the dead counted", 2, true, false, 90, 90 / 2 / 3},
      {"a member gives its leader a quarter", 2, false, true, 90 / 4, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& leader = make(soldier);
    leader.make_leader();
    std::vector<Unit*> members;
    for (int i = 0; i < c.members; ++i) {
      members.push_back(&make(soldier));
      join(leader, *members.back());
    }
    Unit* dead = nullptr;
    if (c.with_dead) {
      dead = &make(soldier);
      join(leader, *dead);
      // Without spare lives left, setting the hit points to 0 leaves the member dead.
      dead->extra_lives = 0;
      dead->set_hit_point(0);
    }
    (c.member_gains ? *members[0] : leader).gain_experience(90, true, false);
    EXPECT_EQ(leader.experience, c.leader);
    // When a member gains, the other members must stay at 0: the leader's quarter is not shared
    // out again to the troop.
    for (size_t i = 0; i < members.size(); ++i)
      EXPECT_EQ(members[i]->experience, c.member_gains && i > 0 ? 0 : c.member) << i;
    // The dead member takes up a part of the split but receives nothing, so its 15 is lost.
    if (dead) {
      EXPECT_EQ(dead->experience, 0);
    }
  }
}

// set_level raises the experience to the least the new level needs, which for level 3 is the
// amount in row 2, and takes the live members along. It returns 0 and changes nothing for a level
// below the present one, for a dead unit and for a level the table does not reach.
TEST_F(UnitLevelTest, SetLevelNeverLowersAndRaisesTheLiveMembers) {
  Unit& leader = make(soldier);
  Unit& member = make(soldier);
  Unit& dead = make(soldier);
  join(leader, member);
  join(leader, dead);
  dead.extra_lives = 0;
  dead.set_hit_point(0);

  EXPECT_EQ(leader.set_level(3), 1);
  EXPECT_EQ(leader.level, 3);
  EXPECT_EQ(leader.experience, level_res.find(2)->experience);
  EXPECT_EQ(member.level, 3);
  EXPECT_EQ(dead.level, 1);

  EXPECT_EQ(leader.set_level(2), 0);
  EXPECT_EQ(leader.level, 3);
  EXPECT_EQ(dead.set_level(5), 0);
  // No LEVEL row below the level asked for.
  EXPECT_EQ(leader.set_level(level_res.count() + 5), 0);
  EXPECT_EQ(leader.level, 3);

  // Experience already past the level asked for is kept.
  Unit& ahead = make(soldier);
  // Lies between rows 2 and 3, so it fits level 3 and no other; set_level must not cut it back to
  // the amount of row 2.
  const int32_t past = level_res.find(2)->experience + 50;
  ASSERT_LT(past, level_res.find(3)->experience);
  ahead.experience = past;
  EXPECT_EQ(ahead.set_level(3), 1);
  EXPECT_EQ(ahead.level, 3);
  EXPECT_EQ(ahead.experience, past);
}

// The step of an upgrade is the number in its code text. Strength and defense also raise the
// maximum hit points by 5 and 3 a point, so a step of 2 would add 10 and 6. CHA_UP is paid for
// like the others but changes none of the values compared here.
TEST_F(UnitLevelTest, APaidUpgradeChangesItsStat) {
  const char* names[] = {"STR_UP", "DEX_UP", "DEF_UP", "LDS_UP", "HP_UP", "CHA_UP"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const Upgrade& up = upgrade(name);
    const int32_t v = std::atoi(up.code);
    ASSERT_GT(up.cost, 0);
    Unit& u = make(soldier);
    // The upgrades a new unit may have are cleared, so the entry added next is the only one.
    u.upgrades.free();
    UnitUpgradeEntry& e = *u.upgrades[u.upgrades.add(up.recno)];
    const int32_t str = u.strength_base, dex = u.dexterity_base, def = u.defense_base,
                  lds = u.leadership_base, hp = u.max_hit_point_base;

    // Points short of the cost pay nothing.
    u.attribute_points = int16_t(up.cost - 1);
    u.apply_upgrade(e);
    EXPECT_EQ(e.applied, 0);
    EXPECT_EQ(u.strength_base + u.dexterity_base + u.defense_base + u.leadership_base + u.max_hit_point_base,
              str + dex + def + lds + hp);

    // Exactly the cost, which shows that the price itself is enough and that nothing is left over.
    u.attribute_points = up.cost;
    u.hit_point = 1;
    u.apply_upgrade(e);
    EXPECT_EQ(e.applied, 1);
    EXPECT_EQ(u.attribute_points, 0);
    const std::string n = name;
    EXPECT_EQ(u.strength_base, str + (n == "STR_UP" ? v : 0));
    EXPECT_EQ(u.dexterity_base, dex + (n == "DEX_UP" ? v : 0));
    EXPECT_EQ(u.defense_base, def + (n == "DEF_UP" ? v : 0));
    EXPECT_EQ(u.leadership_base, lds + (n == "LDS_UP" ? v : 0));
    const int32_t rise = n == "STR_UP" ? v * 5 : n == "DEF_UP" ? v * 3 : n == "HP_UP" ? v : 0;
    EXPECT_EQ(u.max_hit_point_base, hp + rise);
    if (n == "HP_UP") {
      EXPECT_EQ(u.hit_point, u.max_hit_point());
    }

    // A fully paid step is not paid again.
    u.attribute_points = up.cost;
    u.apply_upgrade(e);
    EXPECT_EQ(e.applied, 1);
    EXPECT_EQ(u.attribute_points, up.cost);
  }
}

TEST_F(UnitLevelTest, ASkillWithoutItsPrerequisiteWaitsWhileOthersArePaid) {
  // A prerequisite names the code of the other upgrade and not its name. The test depends on the
  // sample table linking these two.
  ASSERT_STREQ(upgrade("COMBO_AAB").prerequisite, upgrade("COMBO_AA").code);
  Unit& u = make(soldier);
  u.upgrades.free();
  const int32_t jump = u.upgrades.add(upgrade("JUMP_ATTACK").recno);
  // Placed between the two others, so that STR_UP being paid shows that the waiting combo does not
  // stop the entries after it.
  const int32_t aab = u.upgrades.add(upgrade("COMBO_AAB").recno);
  const int32_t str = u.upgrades.add(upgrade("STR_UP").recno);
  u.upgrades.add(upgrade("STR_UP").recno);  // two steps taught
  u.skill_points = 5;
  // Two steps are taught but the points cover one, so applied must stop at 1 for STR_UP.
  u.attribute_points = upgrade("STR_UP").cost;  // enough for one step

  u.apply_learned_upgrades();
  EXPECT_EQ(u.upgrades[aab]->applied, 0);
  EXPECT_EQ(u.upgrades[jump]->applied, 1);
  EXPECT_EQ(u.upgrades[str]->applied, 1);
  EXPECT_EQ(u.skill_points, 5 - upgrade("JUMP_ATTACK").cost);

  // Once the combo it needs is paid, it is paid too.
  const int32_t aa = u.upgrades.add(upgrade("COMBO_AA").recno);
  u.upgrades.apply_pending(u.upgrades[aa]->upgrade);
  u.apply_learned_upgrades();
  EXPECT_EQ(u.upgrades[aab]->applied, 1);
}

// Points left once nothing more is to be paid go into the combos, one point for each rise in
// value, and stop at 10. The first goes from 1 to 10 for 9 points and the second from 8 to 10 for
// 2, so 30 - 11 = 19 remain unspent.
TEST_F(UnitLevelTest, SpareSkillPointsRaiseCombosUpToTen) {
  Unit& u = make(soldier);
  u.upgrades.free();
  for (const char* name : {"COMBO_AA", "COMBO_AAB"}) {
    const int32_t i = u.upgrades.add(upgrade(name).recno);
    u.upgrades.apply_pending(u.upgrades[i]->upgrade);
  }
  u.upgrades[2]->value = 8;
  // Given only after both combos are marked as paid, so the count below reflects the rises alone.
  u.skill_points = 30;
  u.apply_learned_upgrades();
  EXPECT_EQ(u.upgrades[1]->value, 10);
  EXPECT_EQ(u.upgrades[2]->value, 10);
  EXPECT_EQ(u.skill_points, 30 - 9 - 2);
}

// A message needs a general of the player's nation, other than the player's own unit, with at
// least one kill. Each refused case fails just one of these conditions.
TEST_F(UnitLevelTest, AnotherGeneralOfThePlayersNationIsAnnounced) {
  struct Case {
    const char* what;
    int16_t nation;
    int16_t kills;
    int16_t type;
    bool announced;
  };
  const Case cases[] = {
      {"a general with kills", 1, 3, hero, true},
      {"a general without kills", 1, 0, hero, false},
      {"a general of another nation", 2, 3, hero, false},
      {"a soldier with kills", 1, 3, soldier, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& player = make(hero);
    player.nation_recno = 1;
    controlled = player.recno;
    messages = 0;
    Unit& u = make(c.type);
    u.nation_recno = c.nation;
    u.kill_count = c.kills;
    u.gain_experience(level_res.find(1)->experience, false, false);
    // The level rises in the refused cases too, so a missing message is due to the condition and
    // not to a missing rise.
    EXPECT_EQ(u.level, 2);
    EXPECT_EQ(messages, c.announced ? 1 : 0);
  }
}

}  // namespace
