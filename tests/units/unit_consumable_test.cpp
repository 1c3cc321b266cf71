// Potions and the items a unit is given or leaves: drinking and sharing in a troop, drinking by
// itself in danger, items given that do not fit, drops beside the unit on a floor (or none beyond a
// ledge), and the treasure of a dead or removed unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/drop_item_res.h"
#include "data/item_lookup.h"
#include "data/item_res.h"
#include "foundation/misc.h"
#include "items/inventory_grid.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"
#include "items/unit_equipment.h"
#include "items/world_item_stack.h"
#include "physics/physis_sys.h"
#include "tests/physics/walk_area_fixtures.h"
#include "tests/support/test_imports.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace {

// The first three are type codes and the last is the class code that the potions below are
// registered with. PotionsAndTheirShareInATroop picks the drinking method by the type code.
constexpr int16_t HEAL = 21, ENERGY = 23, FULL = 25, CONSUMABLE = 7;

// The hooks set in SetUp read these four variables at each call, so a test changes what the units
// see by assigning to them, even after the units are made.
int32_t controlled = 0;
int32_t control_mode = 0;
int32_t scenario_mode = 0;
std::vector<int16_t> unique_given;

// An equipment that answers `equip` as told and records what it was offered.
class AnsweringEquipment : public UnitEquipment {
 public:
  explicit AnsweringEquipment(int32_t answer) : answer_(answer) {}
  // Stores nothing and records just the type and count. The answer follows the convention of
  // equip: 1 when all is stored, 0 when nothing is, -n when n are left over.
  int32_t equip(int16_t type, int16_t, int32_t count, int32_t, int32_t, int32_t, int32_t, bool) override {
    offered.push_back({type, count});
    return answer_;
  }
  std::vector<std::pair<int16_t, int32_t>> offered;

 private:
  int32_t answer_;
};

// Gives each test one cylindrical unit type, five potions and a sword in the global resources,
// with an empty unit array. Everything it touches is global, so TearDown has to empty or restore
// it all.
class UnitConsumableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controlled = control_mode = scenario_mode = 0;
    unique_given.clear();
    units_imports.controlled_unit = [] { return controlled; };
    units_imports.control_mode = [] { return control_mode; };
    units_imports.scenario_mode = [] { return scenario_mode; };
    units_imports.is_unique_item_given = [](int16_t type) {
      return std::find(unique_given.begin(), unique_given.end(), type) != unique_given.end();
    };
    saved_danger_ = unit_constants::indanger;
    // With 0.5 and a base maximum of 100, a unit with 49 hit points is in danger and one with 50
    // is not.
    unit_constants::indanger = 0.5f;

    UnitType t;
    std::snprintf(t.name, sizeof t.name, "SOLDIER");
    t.shape = SHAPE_CYLINDER;
    // The radius from which drop_item_near measures its distance.
    t.cylinder[3] = 20.0f;
    type_ = static_cast<int16_t>(unit_res.add(std::move(t)));
    heal_50_ = item("HEAL50", CONSUMABLE, HEAL, 50);
    heal_51_ = item("HEAL51", CONSUMABLE, HEAL, 51);
    heal_20_ = item("HEAL20", CONSUMABLE, HEAL, 20);
    energy_40_ = item("ENERGY40", CONSUMABLE, ENERGY, 40);
    full_30_ = item("FULL30", CONSUMABLE, FULL, 30);
    sword_ = item("SWORD", 5, 9, 30);
    unit_array.init();
  }
  void TearDown() override {
    unit_array.clear();
    item_array.deinit();
    drop_item_res.deinit();
    unit_res.deinit();
    item_res.deinit();
    physis_sys.destroy();
    // The constant is global; without this, later tests would run with 0.5.
    unit_constants::indanger = saved_danger_;
    use_test_imports();
  }

  // Registers an item type of one cell that stacks to 10 and has levels up to 3. The value is the
  // number of points a potion gives.
  static int16_t item(const char* name, int16_t class_code, int16_t type_code, int32_t value) {
    ItemInfo info;
    info.name = item_res.keep_text(name, std::string(name).size());
    info.class_code = class_code;
    info.type_code = type_code;
    info.width = info.height = 1;
    info.stack_max = 10;
    info.default_count = 1;
    info.main_effect_base = value;
    info.max_level = 3;
    info.pickable = 1;
    return item_res.add(info);
  }
  // A unit with these points (of 100 each at most), without equipment.
  Unit& make(int32_t hp, int32_t energy = 0, int32_t rank = RANK_INFANTRY) {
    // Callers keep the reference while they make further units, so the array must leave its units
    // where they are when it grows.
    Unit& u = *unit_array[unit_array.add(type_)];
    u.equipment.reset();
    u.max_hit_point_base = 100;
    u.max_energy_point_base = 100;
    u.hit_point = hp;
    u.energy_point = energy;
    u.rank = rank;
    return u;
  }
  // Links both ways: the leader's troop lists the member's recno and the member holds the
  // leader's. The order of the calls is the order of the members, which decides ties when a potion
  // is shared.
  static void join(Unit& leader, Unit& member) {
    if (!leader.troop) leader.troop = std::make_unique<Troop>();
    leader.troop->members.push_back(member.recno);
    member.leader_recno = leader.recno;
  }
  // A grid of the unit's equipment (made when missing) with the potions in its first slots.
  static InventoryGrid& grid_with(Unit& u, int which, std::vector<std::pair<int16_t, int16_t>> potions) {
    if (!u.equipment) u.equipment = std::make_unique<UnitEquipment>();
    // The grids have to exist before one is asked for by its number.
    u.equipment->ensure_grids();
    InventoryGrid& g = *u.equipment->grid(which);
    // The potions lie side by side in the top row, one cell each. Slots count from 1, so the first
    // potion of the list is in slot 1 and the second in slot 2.
    int32_t column = 0;
    for (const auto& [type, count] : potions) {
      // The last argument names the bag: 0 for the main bag, 1 for the second.
      if (which == UnitEquipment::MAIN_BAG)
        u.equipment->place_in_bag(type, 0, count, 0, 0, 0, 0, column++, 0, 0);
      else
        u.equipment->place_in_bag(type, 0, count, 0, 0, 0, 0, column++, 0, 1);
    }
    return g;
  }
  // A floor square of the side around the origin at height z.
  void floor_square(int32_t side, int32_t z) {
    // Made only by the tests that drop items beside a unit; TearDown destroys it.
    physis_sys.create();
    walk_fixtures::read_image(space_, walk_fixtures::squares_in_a_row(1, side, -side / 2, -side / 2, z));
    const float box[6] = {float(-side / 2), float(-side / 2), -1000.0f,
                          float(side / 2),  float(side / 2),  1000.0f};
    // The space is attached by its address, so it is a member of the fixture and lives until
    // TearDown has run. A failed ASSERT here leaves this helper only, not the test that called it.
    ASSERT_TRUE(physis_sys.attach_path_spaces(&space_, &space_, 0, 0, box));
  }
  // Counts the entries not deleted rather than taking the size, since a failed drop may leave a
  // deleted entry behind. Entries count from 1.
  int32_t live_items() const {
    int32_t n = 0;
    for (int32_t i = 1; i <= item_array.size(); ++i) n += item_array.is_deleted(i) ? 0 : 1;
    return n;
  }

  int16_t type_ = 0, heal_50_ = 0, heal_51_ = 0, heal_20_ = 0, energy_40_ = 0, full_30_ = 0, sword_ = 0;
  float saved_danger_ = 0.0f;
  PathSpace space_;
};

TEST_F(UnitConsumableTest, PotionsAndTheirShareInATroop) {
  // A leader L and members A, B, C; each row gives their hit points and energy before, the drinker
  // and the potion, and what they hold after.
  struct Points {
    int32_t hp, energy;
  };
  struct Case {
    const char* what;
    Points before[4];  // L, A, B, C; hp -1: dead
    int drinker;       // 0 L, 1 A, ...
    int16_t potion;
    bool leads;  // L has a troop
    Points after[4];
  };
  // A member fills himself and passes on the rest: 90 + 50 leaves 40, and 30 becomes 70. In the
  // second row C takes 10 and B 5 of the 40, and 25 are lost. A leader takes the whole potion and
  // each living member gets half of its value, rounded down: 51 gives 25. That half does not
  // depend on what the leader could use: at 70 energy he takes 30 of 40, and the members still get
  // 20.
  const Case cases[] = {
      {"90 of 100 with 50 passes 40 to the weakest comrade, none to the leader",
       {{50, 0}, {90, 0}, {30, 0}, {60, 0}},
       1,
       heal_50_,
       true,
       {{50, 0}, {100, 0}, {70, 0}, {60, 0}}},
      {"the rest runs on to the next weakest",
       {{50, 0}, {90, 0}, {95, 0}, {90, 0}},
       1,
       heal_50_,
       true,
       {{50, 0}, {100, 0}, {100, 0}, {100, 0}}},
      {"a tie goes to the one met first from the last member",
       {{50, 0}, {90, 0}, {60, 0}, {60, 0}},
       1,
       heal_50_,
       true,
       {{50, 0}, {100, 0}, {60, 0}, {100, 0}}},
      {"the dead take no share",
       {{50, 0}, {90, 0}, {-1, 0}, {80, 0}},
       1,
       heal_50_,
       true,
       {{50, 0}, {100, 0}, {-1, 0}, {100, 0}}},
      {"a leader drinking 51 gives each living member 25",
       {{40, 0}, {10, 0}, {-1, 0}, {90, 0}},
       0,
       heal_51_,
       true,
       {{91, 0}, {35, 0}, {-1, 0}, {100, 0}}},
      {"a full potion shares energy too, up to each maximum",
       {{40, 10}, {10, 95}, {50, 20}, {70, 0}},
       0,
       full_30_,
       true,
       {{70, 40}, {25, 100}, {65, 35}, {85, 15}}},
      {"a member's full potion passes on only hit points",
       {{50, 0}, {90, 90}, {40, 10}, {100, 0}},
       1,
       full_30_,
       true,
       {{50, 0}, {100, 100}, {60, 10}, {100, 0}}},
      {"an energy potion is never passed on",
       {{50, 0}, {90, 90}, {40, 10}, {100, 0}},
       1,
       energy_40_,
       true,
       {{50, 0}, {90, 100}, {40, 10}, {100, 0}}},
      {"an energy potion of a leader gives half",
       {{50, 70}, {90, 0}, {40, 90}, {100, 50}},
       0,
       energy_40_,
       true,
       {{50, 100}, {90, 20}, {40, 100}, {100, 70}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unit_array.clear();
    unit_array.init();
    Unit* u[4];
    for (int i = 0; i < 4; ++i) {
      u[i] = &make(std::max(c.before[i].hp, 0), c.before[i].energy);
      // No hit points and no extra lives make a unit dead; with a life left it could still count
      // as living.
      if (c.before[i].hp < 0) u[i]->extra_lives = 0;
    }
    // Joined as A, B, C, so C is the last member and wins the tie in the third row.
    for (int i = 1; i < 4; ++i) join(*u[0], *u[i]);
    const int16_t kind = item_res[c.potion]->type_code;
    Unit& drinker = *u[c.drinker];
    const int used = kind == HEAL   ? drinker.use_hit_point_potion(c.potion, false, false)
                     : kind == FULL ? drinker.use_full_potion(c.potion, false, false)
                                    : drinker.use_energy_point_potion(c.potion, false, false);
    EXPECT_EQ(used, 1);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(u[i]->hit_point, std::max(c.after[i].hp, 0));
      EXPECT_EQ(u[i]->energy_point, c.after[i].energy);
      // The critical mark moves to the new hit points wherever a potion changed them, for the
      // drinker and for those given a share.
      if (c.after[i].hp != c.before[i].hp) {
        EXPECT_EQ(u[i]->critical_mark, c.after[i].hp);
      }
    }
  }
}

// The flags of the drinking methods: the last lets a unit with full hit points drink all the same,
// but does not help the dead; the one before it lets a dead unit drink. A refusal returns 0 and
// changes no points.
TEST_F(UnitConsumableTest, WhoRefusesAPotion) {
  Unit& leader = make(40);
  leader.troop = std::make_unique<Troop>();  // a leader without members
  EXPECT_EQ(leader.use_hit_point_potion(heal_50_, false, false), 1);
  EXPECT_EQ(leader.hit_point, 90);

  Unit& full = make(100, 100);
  EXPECT_EQ(full.use_hit_point_potion(heal_50_, false, false), 0);
  EXPECT_EQ(full.use_full_potion(full_30_, false, false), 0);
  EXPECT_EQ(full.use_energy_point_potion(energy_40_, false, false), 0);
  EXPECT_EQ(full.use_hit_point_potion(heal_50_, false, true), 1);
  // A full potion looks at hit points only.
  full.energy_point = 0;
  EXPECT_EQ(full.use_full_potion(full_30_, false, false), 0);
  full.hit_point = 99;
  // One missing hit point is enough for the potion to be taken, and the energy then rises by the
  // full 30.
  EXPECT_EQ(full.use_full_potion(full_30_, false, false), 1);
  EXPECT_EQ(full.energy_point, 30);

  Unit& dead = make(0);
  EXPECT_EQ(dead.use_hit_point_potion(heal_50_, false, true), 0);
  EXPECT_EQ(dead.hit_point, 0);
  EXPECT_EQ(dead.use_hit_point_potion(heal_50_, true, true), 1);
  EXPECT_EQ(dead.hit_point, 50);
  // A soldier whose leader is gone keeps its rest.
  Unit& lone = make(90);
  // No unit has this recno, so the 40 points left over have nobody to go to, and looking up the
  // leader must cope with finding none.
  lone.leader_recno = 99;
  EXPECT_EQ(lone.use_hit_point_potion(heal_50_, false, false), 1);
  EXPECT_EQ(lone.hit_point, 100);
}

// The count goes down only when the potion was really drunk. Two of 20 take the unit from 40 to
// 80; the second empties the slot, and a third try finds nothing and returns false.
TEST_F(UnitConsumableTest, DrinkingFromASlotTakesOneAndEmptiesTheLast) {
  Unit& u = make(40);
  InventoryGrid& bag = grid_with(u, UnitEquipment::MAIN_BAG, {{heal_20_, 2}, {sword_, 1}});
  EXPECT_TRUE(u.drink_from_slot(bag, 1, false, false));
  EXPECT_EQ(u.hit_point, 60);
  EXPECT_EQ(bag[1]->entry.count, 1);
  EXPECT_TRUE(u.drink_from_slot(bag, 1, false, false));
  EXPECT_TRUE(bag.is_empty_slot(1));
  EXPECT_FALSE(u.drink_from_slot(bag, 1, false, false));
  // A sword is no potion; a refused potion stays.
  EXPECT_FALSE(u.drink_from_slot(bag, 2, false, false));
  InventoryGrid& more = grid_with(u, UnitEquipment::SECOND_BAG, {{heal_20_, 3}});
  // At the maximum the potion is refused, so all three must still be there.
  u.hit_point = 100;
  EXPECT_FALSE(u.drink_from_slot(more, 1, false, false));
  EXPECT_EQ(more[1]->entry.count, 3);
}

TEST_F(UnitConsumableTest, DrinkingInDanger) {
  struct Case {
    const char* what;
    int32_t rank;
    int32_t hp, base;
    bool own_bag;        // its main bag with a 20 and a 50 potion
    bool own_full_only;  // its main bag with only a full potion
    bool supplies;       // its leader's (or its own, for an officer) 6 x 4 grid with a 20 potion
    bool has_leader;
    // True means in danger with nothing found to drink. False covers both a unit that drank and
    // one that was in no danger, so hp_after is needed to tell them apart.
    bool answer;
    int32_t hp_after;
  };
  // The best fit for 49 of 100, where 51 are missing, is the potion of 50 and not the one of 20,
  // which gives 99. A full potion is taken when the bag has no hit-point potion. A soldier has the
  // potion of 20 from his leader's second bag: 10 becomes 30.
  const Case cases[] = {
      {"not in danger", RANK_CAPTAIN, 50, 100, true, false, false, false, false, 50},
      {"an officer takes the best fit of his bag", RANK_CAPTAIN, 49, 100, true, false, false, false, false,
       99},
      {"else a full potion", RANK_GENERAL, 10, 100, false, true, false, false, false, 40},
      {"an officer with no bag is left", RANK_CAPTAIN, 10, 100, false, false, false, false, true, 10},
      {"a soldier drinks from his leader's supplies", RANK_INFANTRY, 10, 100, false, false, true, true, false,
       30},
      {"a soldier without supplies is left", RANK_INFANTRY, 10, 100, false, false, false, true, true, 10},
      {"a soldier without a leader is left", RANK_INFANTRY, 10, 100, false, false, false, false, true, 10},
      // Without a base maximum there is no danger (no division by 0).
      {"a base maximum of 0", RANK_CAPTAIN, 0, 0, false, false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unit_array.clear();
    unit_array.init();
    Unit& u = make(c.hp, 0, c.rank);
    // Set after make, which gives 100 to each unit.
    u.max_hit_point_base = c.base;
    u.extra_lives = 1;  // alive even at 0
    if (c.own_bag) grid_with(u, UnitEquipment::MAIN_BAG, {{heal_20_, 1}, {heal_50_, 1}});
    if (c.own_full_only) grid_with(u, UnitEquipment::MAIN_BAG, {{full_30_, 1}});
    if (c.has_leader) {
      Unit& leader = make(100, 0, RANK_CAPTAIN);
      join(leader, u);
      // The supplies are the leader's second bag; his main bag stays empty.
      if (c.supplies) grid_with(leader, UnitEquipment::SECOND_BAG, {{heal_20_, 2}});
    }
    EXPECT_EQ(u.auto_use_potion(true), c.answer);
    EXPECT_EQ(u.hit_point, c.hp_after);
  }
}

// Each call here returns false, whether the unit drinks or not, so the hit points show what
// happened.
TEST_F(UnitConsumableTest, WhoNeverDrinksByItself) {
  Unit& u = make(10, 0, RANK_CAPTAIN);
  grid_with(u, UnitEquipment::MAIN_BAG, {{heal_20_, 1}});
  // The hero the player drives drinks only in the command mode.
  controlled = u.recno;
  EXPECT_FALSE(u.auto_use_potion(true));
  EXPECT_EQ(u.hit_point, 10);
  // Mode 4 is the command mode: the same hero now drinks by itself, and 10 becomes 30.
  control_mode = 4;
  EXPECT_FALSE(u.auto_use_potion(true));
  EXPECT_EQ(u.hit_point, 30);
  // The dead only when forced.
  controlled = 0;
  u.hit_point = 0;
  EXPECT_FALSE(u.auto_use_potion(false));
  EXPECT_EQ(u.hit_point, 0);
}

TEST_F(UnitConsumableTest, AnEqualFitTakesTheLowerSlot) {
  Unit& u = make(40, 0, RANK_CAPTAIN);
  InventoryGrid& bag = grid_with(u, UnitEquipment::MAIN_BAG, {{heal_20_, 1}, {heal_20_, 1}});
  // The two equal potions must lie in separate slots. Had they been merged into one stack, the
  // checks below would say nothing about which slot is chosen.
  ASSERT_FALSE(bag.is_empty_slot(2));
  u.hit_point = 10;
  EXPECT_FALSE(u.auto_use_potion(true));
  EXPECT_TRUE(bag.is_empty_slot(1));
  EXPECT_FALSE(bag.is_empty_slot(2));
}

TEST_F(UnitConsumableTest, ItemsGivenGoIntoTheEquipmentOrToTheGround) {
  floor_square(2000, 0);
  struct Case {
    const char* what;
    int16_t stack_size;
    int32_t equip_answer;  // 1 all stored, 0 none, -n n left
    int16_t count, level;
    int answer;
    std::vector<int16_t> drops;  // counts of the stacks dropped
  };
  // What does not fit falls in stacks of at most the stack size: 5 with a size of 2 gives 2, 2 and
  // 1. The answer is 1 even when all of it lands on the ground. Level 4 is above the type's 3, so
  // the answer is 0 and nothing is offered or dropped.
  const Case cases[] = {
      {"everything fits", 10, 1, 5, 1, 1, {}},
      {"nothing fits", 2, 0, 5, 1, 1, {2, 2, 1}},
      {"some is left", 10, -3, 5, 1, 1, {3}},
      // A stack size of 0 counts as 1, so every drop lowers what is left and the loop ends.
      {"a stack size of 0", 0, -3, 5, 1, 1, {1, 1, 1}},
      {"a level outside the type's range", 10, 1, 5, 4, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    item_res.get(sword_)->stack_max = c.stack_size;
    Unit& u = make(50);
    auto e = std::make_unique<AnsweringEquipment>(c.equip_answer);
    // The unit takes over the equipment in the next line, so this reference is what still reaches
    // the record of offers.
    AnsweringEquipment& equipment = *e;
    u.equipment = std::move(e);
    // New items are added at the end, so those from here on are the drops of this row, in the
    // order they fell.
    const int32_t before = item_array.size();
    EXPECT_EQ(u.use_item(sword_, c.count, c.level, 7), c.answer);
    std::vector<int16_t> dropped;
    for (int32_t i = before + 1; i <= item_array.size(); ++i)
      if (const Item* it = item_array[i]; it && it->stack) {
        dropped.push_back(it->stack->entry.count);
        EXPECT_EQ(it->stack->entry.values[ItemEntry::OWNER_VALUE], 7);
      }
    EXPECT_EQ(dropped, c.drops);
    // The whole count is offered in one call, and a level out of range is refused before the
    // equipment is asked.
    EXPECT_EQ(equipment.offered.size(), c.answer ? 1u : 0u);
  }
  // Without equipment nothing is taken.
  Unit& bare = make(50);
  EXPECT_EQ(bare.use_item(sword_, 1, 1, 0), 0);
}

TEST_F(UnitConsumableTest, AConsumableOfImmediateUseIsUsedUp) {
  // A use value of 1 makes use_item consume these types on the spot instead of storing them.
  item_res.get(heal_20_)->use_value = 1;
  item_res.get(energy_40_)->use_value = 1;
  Unit& u = make(10, 10);
  auto e = std::make_unique<AnsweringEquipment>(1);
  AnsweringEquipment& equipment = *e;
  u.equipment = std::move(e);
  EXPECT_EQ(u.use_item(heal_20_, 2, 0, 0), 1);
  // The count multiplies the effect: 2 of 20 take 10 to 50. The next five would give 100 more and
  // stop at the maximum.
  EXPECT_EQ(u.hit_point, 50);
  EXPECT_EQ(u.use_item(heal_20_, 5, 0, 0), 1);
  EXPECT_EQ(u.hit_point, 100);
  // Only the hit-point kind does anything; neither is stored.
  EXPECT_EQ(u.use_item(energy_40_, 1, 0, 0), 1);
  EXPECT_EQ(u.energy_point, 10);
  EXPECT_TRUE(equipment.offered.empty());
}

TEST_F(UnitConsumableTest, ADropLiesBesideTheUnitOnTheFloor) {
  floor_square(2000, 30);
  Unit& u = make(50);
  u.position = D3DVECTOR{0.0f, 0.0f, 30.0f};
  u.facing = 1.0f;
  u.nation_recno = 3;
  // The arguments after the type are the level and the count; the last one ends up in OWNER_EXTRA.
  const int32_t recno = u.drop_item_near(sword_, 2, 4, 5, 6, 7);
  ASSERT_GT(recno, 0);
  const Item& it = *item_array[recno];
  // Behind the unit's radius 20 by the margin 15, in some direction.
  EXPECT_NEAR(std::hypot(it.position.x, it.position.y), 35.0f, 0.01f);
  // The floor is at 30 and the item lies 0.2 above it.
  EXPECT_FLOAT_EQ(it.position.z, 30.2f);
  EXPECT_FLOAT_EQ(it.heading, 1.0f);
  EXPECT_EQ(it.nation, 3);
  ASSERT_NE(it.stack, nullptr);
  EXPECT_EQ(it.stack->entry.type, sword_);
  EXPECT_EQ(it.stack->entry.level, 2);
  EXPECT_EQ(it.stack->entry.count, 4);
  EXPECT_EQ(it.stack->entry.values[ItemEntry::OWNER_EXTRA], 7);
  // The stack refers back to the item that carries it.
  EXPECT_EQ(it.stack->item, recno);
  EXPECT_EQ(it.stack->owner_nation, 3);
}

// The square reaches 10 from the origin along each axis and about 14 at its corners, so no
// direction finds floor at 35.
TEST_F(UnitConsumableTest, ADropOnALedgeWithoutFloorFailsAfterTenTries) {
  // Floor only under the unit's feet: every point 35 away is beyond the edge.
  floor_square(20, 0);
  Unit& u = make(50);
  misc.set_seed(1234);
  // A second generator with the same seed makes ten draws of its own. Equal seeds at the end show
  // that the drop drew one direction for each of ten tries and then gave up.
  Misc expected;
  expected.set_seed(1234);
  for (int i = 0; i < 10; ++i) expected.random(360);
  const int32_t live = live_items();
  EXPECT_EQ(u.drop_item_near(sword_, 1, 1), 0);
  EXPECT_EQ(misc.seed(), expected.seed());
  // A failed drop must not leave its item behind.
  EXPECT_EQ(live_items(), live);
}

TEST_F(UnitConsumableTest, TheTreasureOfAUnit) {
  // The list below names its item, and find needs the index to look that name up, so it is built
  // after the types are registered.
  item_res.build_index();
  // The list holds a single item, so the draw that replaces a unique treasure can only give this
  // potion.
  const std::string list = "Number: 1\r\nName: unique_random_list\r\nHEAL20 1,2\r\nEnd\r\n";
  ItemLookup items;
  items.find = [](const char* name) { return item_res.find(name); };
  ASSERT_EQ(drop_item_res.add_from_text(reinterpret_cast<const uint8_t*>(list.data()), uint32_t(list.size()),
                                        "DROPITEM.RES", "test", items),
            1);
  struct Case {
    const char* what;
    int32_t mode;
    bool unique_given;
    int16_t type, level;  // of the treasure left, 0 none
  };
  const Case cases[] = {
      {"an ordinary treasure", 0, false, 0, 2},
      {"in a training part none", 2, false, 0, 0},
      {"a unique one already given is replaced by a draw", 0, true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scenario_mode = c.mode;
    unique_given.clear();
    if (c.unique_given) unique_given.push_back(sword_);
    item_res.get(sword_)->unique = 1;
    // A treasure is left in its type's default count. With 3 for the sword and 1 for the potion,
    // the count also shows which type supplied it.
    item_res.get(sword_)->default_count = 3;
    Unit& u = make(0);
    u.drop_item = sword_;
    u.drop_item_level = 2;
    u.position = D3DVECTOR{10.0f, 20.0f, 5.0f};
    const int32_t before = item_array.size();
    u.drop_treasure();
    const Item* left = item_array.size() > before ? item_array[item_array.size()] : nullptr;
    if (c.mode == 2) {
      EXPECT_EQ(left, nullptr);
      continue;
    }
    ASSERT_NE(left, nullptr);
    ASSERT_NE(left->stack, nullptr);
    const int16_t want = c.unique_given ? heal_20_ : sword_;
    EXPECT_EQ(left->stack->entry.type, want);
    // The replacement is written back to the unit, so its drop_item names what really lies there.
    EXPECT_EQ(u.drop_item, want);
    EXPECT_EQ(left->stack->entry.level, 2);
    EXPECT_EQ(left->stack->entry.count, c.unique_given ? 1 : 3);
    // Unlike drop_item_near, the treasure falls where the unit stands, without the distance of 35.
    EXPECT_FLOAT_EQ(left->position.x, 10.0f);
    EXPECT_FLOAT_EQ(left->position.y, 20.0f);
  }
  // None to leave.
  scenario_mode = 0;
  Unit& poor = make(0);
  const int32_t before = item_array.size();
  poor.drop_treasure();
  EXPECT_EQ(item_array.size(), before);
}

TEST_F(UnitConsumableTest, ReleasingATreasureDropsItOnlyWhenNoneLies) {
  Unit& u = make(10);
  u.drop_item = sword_;
  u.drop_item_level = 1;
  // Set so that the check after the release can show it unchanged.
  u.retreat = 1;
  const int32_t before = item_array.size();
  u.release_treasure();
  ASSERT_EQ(item_array.size(), before + 1);
  EXPECT_EQ(u.retreat, 1);
  // Once it lies among the changing map items, releasing again finds it and drops no second one.
  modify_item_array.add(item_array, item_array.size());
  u.release_treasure();
  EXPECT_EQ(item_array.size(), before + 1);
  // TearDown does not empty this array, so the test does it itself.
  modify_item_array.deinit();
}

}  // namespace
