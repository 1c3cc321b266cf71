// Hiring mercenaries on the combat fixture's soldiers (nations 1 and 2 at war, 3 at peace with both):
// the price, the gold it takes or the refusal, the side change with its troop, crew and targets;
// and the default weapons put back into a unit's hands.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "data/item_res.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "tests/units/combat_fixture.h"
#include "units/troop.h"
#include "units/unit_state.h"

namespace {

using combat_fixture::CombatTest;

// The player's gold and a tally of what hiring reports through units_imports. The hooks are
// lambdas without captures, so they can reach this state only because it lives at namespace scope;
// DefaultWeaponTest uses it too.
struct Purse {
  int32_t gold = 0;
  int32_t hired = 0;
  int64_t spent = 0;
  int32_t refusals = 0;
};
Purse purse;

// Replaces the price constants and the gold hooks around each test. SetUp gives every test an
// empty purse, so a test that needs gold must set purse.gold before it hires.
class UnitMercenaryTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    // The constants are globals shared with other tests, so the old values are kept before 2 and 5
    // go in and TearDown puts them back. The expected prices below hold only for these two values.
    saved_comm_ = unit_constants::bri_comm;
    saved_capt_ = unit_constants::bri_capt;
    unit_constants::bri_comm = 2;
    unit_constants::bri_capt = 5;
    // The purse outlives a test, so counts left by an earlier one would spoil the refusal and hire
    // checks.
    purse = Purse{};
    units_imports.player_gold = [] { return purse.gold; };
    units_imports.spend_gold = [](int32_t price) { purse.gold -= price; };
    units_imports.mercenary_hired = [](int32_t price) { ++purse.hired, purse.spent += price; };
    units_imports.gold_short = [] { ++purse.refusals; };
  }
  void TearDown() override {
    // Scenes are locals of a test body and are gone by now, so units must drop their pointers to
    // them before the base TearDown runs. Record numbers start at 1, and an empty record gives
    // null.
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (Unit* u = unit_array[r]) u->world_scene = nullptr, u->scene_links = SceneListLinks{};
    unit_constants::bri_comm = saved_comm_;
    unit_constants::bri_capt = saved_capt_;
    CombatTest::TearDown();
  }
  // Registers a type under the given name and returns its number. The name matters here, because
  // the price cases expect certain names to cost more; snprintf cuts one that is too long for the
  // array.
  int16_t add_type(const char* name) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.hit_points = 1000;
    return int16_t(unit_res.add(std::move(t)));
  }
  // A soldier of nation 2 for hire, with the level and hit points given.
  Unit& mercenary(int32_t level, int32_t hit_points, int16_t type = 0) {
    Unit& m = make(2, 100, 0, 180, type);
    m.level = level;
    m.hit_point = hit_points;
    m.can_bribe = 1;
    return m;
  }
  int32_t saved_comm_ = 0, saved_capt_ = 0;
};

// The rows fit hit points * constant * factor, where the factor is (level - 11) / 10 but at least
// 0.5, and the constant is 2 for a soldier and 5 for a captain. Level 26 with 200 hit points gives
// 200 * 2 * 1.5 = 600. The two ex-archer types multiply the result by 1.6, so the captain's 1000
// becomes 1600.
TEST_F(UnitMercenaryTest, ThePriceFollowsHitPointsRankLevelAndType) {
  const int16_t ex_archer = add_type("MER_EX_ARCHER");
  const int16_t ex_captain = add_type("mer_ex_archer_captain");
  struct Case {
    const char* what;
    int32_t level, hit_points, rank;
    int16_t type;
    int64_t price;
  } cases[] = {
      {"level 1: the factor -1 is raised to 0.5", 1, 200, 0, 0, 200},
      {"the ex-archer costs 1.6 times as much", 1, 200, 0, ex_archer, 320},
      {"level 31 doubles", 31, 200, 0, 0, 800},
      {"level 26 gives 1.5", 26, 200, 0, 0, 600},
      {"a wounded one is cheaper", 21, 33, 0, 0, 66},
      {"a captain is priced by BRI_CAPT", 21, 200, RANK_CAPTAIN, 0, 1000},
      {"the ex-archer captain's name in any case", 21, 200, RANK_CAPTAIN, ex_captain, 1600},
      {"no hit points cost nothing", 21, -5, 0, 0, 0},
      {"a price beyond 32 bits keeps its value", 221, INT32_MAX, RANK_CAPTAIN, 0,
       int64_t{INT32_MAX} * 5 * 21},
  };
  for (const Case& c : cases) {
    Unit& m = mercenary(c.level, c.hit_points, c.type);
    m.rank = c.rank;
    EXPECT_EQ(m.hire_price(), c.price) << c.what;
  }
}

// Each row breaks one condition and leaves the others met: the last three have exactly the 200
// gold that the price asks, so gold cannot be the cause. Only a lack of gold calls gold_short; the
// other refusals are silent.
TEST_F(UnitMercenaryTest, ShortGoldOrNoEnemyLeavesEverythingAsItWas) {
  struct Case {
    const char* what;
    int32_t gold;
    int32_t hit_points;
    int16_t hirer_nation;
    int16_t can_bribe;
    int32_t refusals;
  } cases[] = {
      {"one crown short", 199, 200, 1, 1, 1},
      {"a price beyond the gold's 32-bit range never wraps", INT32_MAX, INT32_MAX, 1, 1, 1},
      {"a hirer at peace pays nothing", 200, 200, 3, 1, 0},
      {"a unit not for hire", 200, 200, 1, 0, 0},
      {"one already hired", 200, 200, 1, 2, 0},
  };
  for (const Case& c : cases) {
    purse = Purse{};
    purse.gold = c.gold;
    Unit& hero = make(c.hirer_nation, 0, 0, 0);
    Unit& m = mercenary(1, c.hit_points);
    m.can_bribe = c.can_bribe;
    // The price is then 2147483647 * 5 * 21 = 225485782935. Cut to 32 bits it would be 2147483543,
    // just below the gold held, and the hire would go through, so the comparison has to be made in
    // 64 bits.
    if (c.hit_points == INT32_MAX) {
      m.level = 221;
      m.rank = RANK_CAPTAIN;
    }
    EXPECT_FALSE(m.hire_mercenary(hero.recno)) << c.what;
    EXPECT_EQ(purse.gold, c.gold) << c.what;
    EXPECT_EQ(purse.refusals, c.refusals) << c.what;
    EXPECT_EQ(purse.hired, 0) << c.what;
    EXPECT_EQ(m.nation_recno, 2) << c.what;
    EXPECT_EQ(m.can_bribe, c.can_bribe) << c.what;
  }
  // No hirer at all.
  purse.gold = 1000;
  // 1000 gold covers the price of 200, so the refusal can come only from record 999 holding no
  // unit.
  EXPECT_FALSE(mercenary(1, 200).hire_mercenary(999));
  EXPECT_EQ(purse.gold, 1000);
}

// Gives the soldier a leader, targets and a searched item before the hire, so that every link the
// side change must cut starts out nonzero. The price is 200 * 2 * 0.5 = 200, which leaves 800 of
// the 1000 gold.
TEST_F(UnitMercenaryTest, AHiredSoldierChangesSidesForgetsItsTargetsAndJoinsTheHirer) {
  WorldScene scene, elsewhere;
  purse.gold = 1000;
  Unit& hero = make(1, 0, 0, 0);
  Unit& captain = make(2, 300, 0, 180);
  Unit& m = mercenary(1, 200);
  m.join_leader(captain.recno);
  ASSERT_EQ(m.leader_recno, captain.recno);
  m.target_recno = hero.recno;
  m.aim_unit = hero.recno;
  m.search_item = 4;
  // Two enemies aim at it: the one in its scene forgets it, the one in another keeps it.
  Unit& near = make(1, 200, 0, 180);
  Unit& far = make(1, 200, 0, 180);
  // Membership of a scene is held twice, in world_scene and in the list links, and both are set to
  // agree. The links are filled by hand, without adding the units to the scene.
  for (Unit* u : {&m, &near}) u->world_scene = &scene, u->scene_links.scene = &scene;
  far.world_scene = &elsewhere, far.scene_links.scene = &elsewhere;
  for (Unit* u : {&near, &far}) u->target_recno = m.recno, u->aim_unit = m.recno;

  ASSERT_TRUE(m.hire_mercenary(hero.recno));
  EXPECT_EQ(purse.gold, 800);
  EXPECT_EQ(purse.hired, 1);
  EXPECT_EQ(purse.spent, 200);
  EXPECT_EQ(purse.refusals, 0);
  EXPECT_EQ(m.nation_recno, 1);
  EXPECT_EQ(m.can_bribe, 2);
  EXPECT_EQ(m.target_recno, 0);
  EXPECT_EQ(m.aim_unit, 0);
  EXPECT_EQ(m.search_item, 0);
  EXPECT_EQ(near.target_recno, 0);
  EXPECT_EQ(near.aim_unit, 0);
  EXPECT_EQ(far.target_recno, m.recno);
  EXPECT_EQ(far.aim_unit, m.recno);
  // It left its captain and joined the hero.
  EXPECT_FALSE(captain.troop && captain.troop->has_member(m.recno));
  EXPECT_EQ(m.leader_recno, hero.recno);
  ASSERT_TRUE(hero.troop);
  EXPECT_TRUE(hero.troop->has_member(m.recno));
  // The 800 gold left would pay again, but can_bribe is now 2 and the soldier is already on the
  // hirer's side.
  EXPECT_FALSE(m.hire_mercenary(hero.recno)) << "hired once";
}

TEST_F(UnitMercenaryTest, ACaptainsMenStayBehindAndJoiningNeedsRoom) {
  purse.gold = 100000;
  Unit& hero = make(1, 0, 0, 0);
  // The hero's troop is full: a hired soldier changes sides but stays on its own.
  for (int i = 0; i < hero.max_troop_size(); ++i) make(1, 0, 50, 0).join_leader(hero.recno);
  ASSERT_TRUE(hero.troop);
  const int32_t full = hero.troop->member_count();
  ASSERT_EQ(full, hero.max_troop_size());
  Unit& soldier = mercenary(1, 200);
  ASSERT_TRUE(soldier.hire_mercenary(hero.recno));
  EXPECT_EQ(soldier.nation_recno, 1);
  EXPECT_EQ(soldier.leader_recno, 0);
  EXPECT_EQ(hero.troop->member_count(), full);

  // A captain goes alone: its soldiers stay on the old side without a leader, each still for hire.
  hero.troop->members.pop_back();
  Unit& captain = mercenary(21, 200);
  captain.rank = RANK_CAPTAIN;
  Unit& a = make(2, 120, 0, 0);
  Unit& b = make(2, 140, 0, 0);
  for (Unit* u : {&a, &b}) u->join_leader(captain.recno), u->can_bribe = 1;
  ASSERT_EQ(captain.troop->member_count(), 2);
  ASSERT_TRUE(captain.hire_mercenary(hero.recno));
  EXPECT_EQ(captain.nation_recno, 1);
  EXPECT_EQ(captain.leader_recno, 0) << "a captain never joins";
  for (Unit* u : {&a, &b}) {
    EXPECT_EQ(u->nation_recno, 2);
    EXPECT_EQ(u->leader_recno, 0);
  }
  // The captain keeps its troop object, now empty, so the pointer can still be used after the
  // hire.
  EXPECT_EQ(captain.troop->member_count(), 0);
  EXPECT_TRUE(a.hire_mercenary(hero.recno));
  EXPECT_EQ(a.leader_recno, hero.recno);
}

// Derives from CombatTest directly, so the purse hooks and price constants of UnitMercenaryTest
// are not set up here; a test that hires must install its own hooks.
class DefaultWeaponTest : public CombatTest {
 protected:
  int16_t item(const char* name, int16_t type_code) {
    ItemInfo info;
    info.name = item_res.keep_text(name, std::strlen(name));
    info.class_code = 5;
    info.type_code = type_code;
    info.width = info.height = 1;
    info.stack_max = 1;
    info.max_level = 9;
    return item_res.add(info);
  }
  // Type of the item object a hand shows, 0 for none.
  static int16_t shown(const Unit& u, bool left) {
    const int16_t recno = left ? u.left_hand_item : u.right_hand_item;
    const Item* i = recno ? item_array[recno] : nullptr;
    return i ? i->item_type : 0;
  }
  // Counts live items by skipping null records. Comparing this count before and after a call shows
  // whether items were made or left over.
  static int32_t items() {
    int32_t n = 0;
    for (int32_t r = 1; r <= item_array.size(); ++r) n += item_array[r] != nullptr;
    return n;
  }
};

TEST_F(DefaultWeaponTest, TheHandModeChoosesTheWeaponsAndKeepsThoseStillHeld) {
  const int16_t sword = item("SWORD", 1), shield = item("SHIELD", 9), bow = item("BOW", 11);
  EXPECT_EQ(get_default_weapon(999), 0) << "no unit";

  Unit& u = make(1, 0, 0, 0);
  u.equipment = std::make_unique<UnitEquipment>();
  UnitEquipment& eq = *u.equipment;
  // The second argument picks the hand: 0 is the right one and 1 the left, as the checks on
  // shown() below confirm.
  eq.set_hand_slot(1, 0, sword, 1, 1);
  eq.set_hand_slot(1, 1, shield, 1, 1);
  ASSERT_TRUE(eq.set_ranged_slot(bow, 1, 1));

  // Nothing in hand: nothing is made.
  eq.set_hand_mode(0);
  // The result is 1 even though no item was made, so it tells that the unit exists and not that it
  // is armed.
  EXPECT_EQ(get_default_weapon(u.recno), 1);
  EXPECT_EQ(items(), 0);
  EXPECT_EQ(u.right_hand_item, 0);

  // The weapon set: both hands made from their entries.
  eq.set_hand_mode(1);
  EXPECT_EQ(get_default_weapon(u.recno), 1);
  EXPECT_EQ(shown(u, false), sword);
  EXPECT_EQ(shown(u, true), shield);
  const int16_t kept = u.right_hand_item;
  EXPECT_EQ(items(), 2);
  // Called again, the items still held stay and none is made; a deleted one is made anew.
  EXPECT_EQ(get_default_weapon(u.recno), 1);
  EXPECT_EQ(u.right_hand_item, kept);
  EXPECT_EQ(items(), 2);
  // The hand still holds the number of the deleted item. A nonzero number is therefore no proof of
  // a weapon, and the item must be looked up. The shield is then checked by type, while the
  // untouched sword must keep its number.
  item_array.del(u.left_hand_item);
  EXPECT_EQ(get_default_weapon(u.recno), 1);
  EXPECT_EQ(u.right_hand_item, kept);
  EXPECT_EQ(shown(u, true), shield);
  EXPECT_EQ(items(), 2);

  // The ranged weapon goes to the left hand from its own entry.
  u.set_hand_item(0, 0, true, nullptr);
  u.set_hand_item(0, 0, false, nullptr);
  eq.set_hand_mode(2);
  EXPECT_EQ(get_default_weapon(u.recno), 1);
  EXPECT_EQ(shown(u, true), bow);
  EXPECT_EQ(u.right_hand_item, 0);
}

TEST_F(DefaultWeaponTest, AHiredCrewManLeavesTheEngineAndTakesHisWeaponsBack) {
  const int16_t sword = item("SWORD", 1), tool = item("RAMMER", 1);
  purse = Purse{};
  purse.gold = 1000;
  units_imports.player_gold = [] { return purse.gold; };
  units_imports.spend_gold = [](int32_t price) { purse.gold -= price; };
  Unit& hero = make(1, 0, 0, 0);
  Unit& engine = make(2, 200, 0, 0, siege_);
  // Both crew lists and the type's own crew list get two entries, so that index 1 is valid in all
  // of them.
  engine.crew.assign(2, 0);
  engine.crew_b.assign(2, 0);
  unit_res[siege_]->crew.resize(2);
  Unit& m = make(2, 100, 0, 180);
  m.level = 1;
  m.hit_point = 200;
  m.can_bribe = 1;
  m.equipment = std::make_unique<UnitEquipment>();
  m.equipment->set_hand_slot(1, 0, sword, 1, 1);
  m.equipment->set_hand_mode(1);
  // The link between man and engine is stored on both sides and is set here by hand. Slot 1 is
  // used because a reset to 0 would not show if he had started in slot 0.
  m.manned_engine = engine.recno;
  m.engine_slot = 1;
  engine.crew[1] = engine.crew_b[1] = m.recno;
  m.set_hand_item(int16_t(item_array.create(tool)), 2, false, nullptr);
  ASSERT_EQ(shown(m, false), tool);

  ASSERT_TRUE(m.hire_mercenary(hero.recno));
  EXPECT_EQ(engine.crew[1], 0);
  EXPECT_EQ(engine.crew_b[1], 0);
  EXPECT_EQ(m.manned_engine, 0);
  EXPECT_EQ(m.engine_slot, 0);
  // The hand was not empty before the hire but held the tool, so the sword must replace it and not
  // merely fill a gap.
  EXPECT_EQ(shown(m, false), sword);
}

}  // namespace
