// What officers carry of item class 15 (letters, gold bars, food): a fallen general or king leaves
// it on the ground beside him before the scenario keeps his record, and a general stored in the
// player profile at a scenario's end leaves it behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "data/item_res.h"
#include "data/level_res.h"
#include "game/profile_array.h"
#include "items/inventory_grid.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "items/world_item_stack.h"
#include "physics/physis_sys.h"
#include "tests/physics/walk_area_fixtures.h"
#include "tests/support/test_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace {

constexpr int16_t OFFICER_CLASS = 15, CONSUMABLE = 7;
constexpr int MAIN = UnitEquipment::MAIN_BAG, SECOND = UnitEquipment::SECOND_BAG;

// What the bags held of class 15 when the scenario took the fallen officer's record.
std::vector<int32_t> kept_with_record;
int32_t scenario_number = 0;

// An item in a bag: which bag, its type and count.
struct Carried {
  int bag;
  const int16_t* type;
  int16_t count;
};
// A stack lying on the ground: its type and count.
struct Lying {
  const int16_t* type;
  int16_t count;
};

class OfficerItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kept_with_record.clear();
    scenario_number = 0;
    units_imports.add_fallen_officer = [](const Unit& u) {
      kept_with_record.push_back(u.equipment ? u.equipment->count_of_class(OFFICER_CLASS) : 0);
    };
    units_imports.scenario_number = [] { return scenario_number; };
    level_res.deinit();
    letter_ = item("LETTER", OFFICER_CLASS);
    gold_bar_ = item("K4_GOLDBAR", OFFICER_CLASS);
    potion_ = item("POTION", CONSUMABLE);
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "OFFICER");
    t.hit_points = 100;
    t.shape = SHAPE_CYLINDER;
    t.cylinder[3] = 20.0f;
    type_ = static_cast<int16_t>(unit_res.add(std::move(t)));
    unit_array.init();
  }
  void TearDown() override {
    unit_array.clear();
    item_array.deinit();
    unit_res.deinit();
    item_res.deinit();
    physis_sys.destroy();
    profile_array.discard();
    use_test_imports();
  }

  static int16_t item(const char* name, int16_t class_code) {
    ItemInfo info;
    info.name = item_res.keep_text(name, std::string(name).size());
    info.class_code = class_code;
    info.width = info.height = 1;
    info.stack_max = 10;
    info.default_count = 1;
    info.max_level = 3;
    return item_res.add(info);
  }
  // A floor square of the side around the origin at height 0.
  void floor_square(int32_t side) {
    physis_sys.create();
    walk_fixtures::read_image(space_, walk_fixtures::squares_in_a_row(1, side, -side / 2, -side / 2, 0));
    const float box[6] = {float(-side / 2), float(-side / 2), -1000.0f,
                          float(side / 2),  float(side / 2),  1000.0f};
    ASSERT_TRUE(physis_sys.attach_path_spaces(&space_, &space_, 0, 0, box));
  }
  // A unit of the rank at the origin carrying the items, each in its own slot of its bag, one
  // column after another; the first carries owner values 7 and 9.
  Unit& carrier(int16_t rank, const std::vector<Carried>& items) {
    Unit& u = *unit_array[unit_array.add(type_)];
    u.rank = rank;
    u.ai_controlled = 1;
    u.position = D3DVECTOR{0.0f, 0.0f, 0.0f};
    if (!u.equipment) u.equipment = std::make_unique<UnitEquipment>();
    u.equipment->ensure_grids();
    int32_t column[UnitEquipment::GRID_COUNT] = {};
    bool first = true;
    for (const Carried& c : items) {
      const int32_t value = first ? 7 : 0, extra = first ? 9 : 0;
      EXPECT_GT(u.equipment->place_in_bag(*c.type, 1, c.count, value, 0, extra, 0, column[c.bag]++, 0,
                                          c.bag == MAIN ? 0 : 1),
                0);
      first = false;
    }
    return u;
  }
  // What a bag still holds, slot by slot.
  static std::vector<std::pair<int16_t, int16_t>> held(const Unit& u, int bag) {
    std::vector<std::pair<int16_t, int16_t>> out;
    const InventoryGrid* g = u.equipment->grid(bag);
    for (int32_t s = 1; s <= g->slot_count(); ++s)
      if (!g->is_empty_slot(s)) out.push_back({(*g)[s]->entry.type, (*g)[s]->entry.count});
    return out;
  }
  static std::vector<std::pair<int16_t, int16_t>> expected(const std::vector<Lying>& items) {
    std::vector<std::pair<int16_t, int16_t>> out;
    for (const Lying& l : items) out.push_back({*l.type, l.count});
    return out;
  }

  int16_t letter_ = 0, gold_bar_ = 0, potion_ = 0, type_ = 0;
  PathSpace space_;
};

TEST_F(OfficerItemsTest, AFallenOfficerLeavesHisClassFifteenItemsBesideHim) {
  struct Case {
    const char* what;
    int16_t rank;
    bool killed;  // by a unit, else dying without a killer
    bool floor;   // floor around him, else only under his feet
    int32_t retreat;
    std::vector<Carried> carried;
    std::vector<Lying> dropped;  // in the order they are dropped
    std::vector<Lying> main_left, second_left;
  };
  const Case cases[] = {
      {"a general's letters and gold from both bags, each bag's last slot first; the potion stays",
       RANK_GENERAL,
       true,
       true,
       0,
       {{MAIN, &letter_, 1}, {MAIN, &potion_, 3}, {MAIN, &gold_bar_, 5}, {SECOND, &letter_, 2}},
       {{&gold_bar_, 5}, {&letter_, 1}, {&letter_, 2}},
       {{&potion_, 3}},
       {}},
      {"two stacks of one type both lie on the ground",
       RANK_KING,
       true,
       true,
       0,
       {{MAIN, &letter_, 1}, {MAIN, &letter_, 4}},
       {{&letter_, 4}, {&letter_, 1}},
       {},
       {}},
      {"a general dying without a killer",
       RANK_GENERAL,
       false,
       true,
       0,
       {{SECOND, &gold_bar_, 2}},
       {{&gold_bar_, 2}},
       {},
       {}},
      {"a general who survives by retreating leaves them too",
       RANK_GENERAL,
       true,
       true,
       1,
       {{MAIN, &letter_, 1}},
       {{&letter_, 1}},
       {},
       {}},
      {"no floor beside him: they lie at his feet",
       RANK_GENERAL,
       true,
       false,
       0,
       {{MAIN, &letter_, 1}, {SECOND, &gold_bar_, 3}},
       {{&letter_, 1}, {&gold_bar_, 3}},
       {},
       {}},
      {"a captain keeps what he carries",
       RANK_CAPTAIN,
       true,
       true,
       0,
       {{MAIN, &letter_, 1}, {SECOND, &gold_bar_, 3}},
       {},
       {{&letter_, 1}},
       {{&gold_bar_, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    physis_sys.destroy();
    if (c.floor) {
      ASSERT_NO_FATAL_FAILURE(floor_square(2000));
    } else {
      ASSERT_NO_FATAL_FAILURE(floor_square(20));
    }
    kept_with_record.clear();
    Unit& killer = *unit_array[unit_array.add(type_)];
    Unit& officer = carrier(c.rank, c.carried);
    officer.retreat = c.retreat;
    officer.extra_lives = 0;
    officer.set_hit_point(0);
    const int32_t before = item_array.size();
    if (c.killed)
      officer.on_killed(killer.recno);
    else
      officer.die();

    std::vector<std::pair<int16_t, int16_t>> dropped;
    int with_owner_values = 0;
    for (int32_t i = before + 1; i <= item_array.size(); ++i) {
      const Item* it = item_array[i];
      ASSERT_NE(it, nullptr);
      ASSERT_NE(it->stack, nullptr);
      dropped.push_back({it->stack->entry.type, it->stack->entry.count});
      const float away = std::hypot(it->position.x, it->position.y);
      if (c.floor)
        EXPECT_NEAR(away, 35.0f, 0.01f) << "beside him, past his radius";
      else
        EXPECT_EQ(away, 0.0f) << "at his feet";
      const int32_t* v = it->stack->entry.values;
      with_owner_values += v[ItemEntry::OWNER_VALUE] == 7 && v[ItemEntry::OWNER_EXTRA] == 9;
    }
    EXPECT_EQ(dropped, expected(c.dropped));
    // The first carried item, when it was dropped, keeps its owner values on the ground.
    EXPECT_EQ(with_owner_values, c.rank > RANK_CAPTAIN ? 1 : 0);
    EXPECT_EQ(held(officer, MAIN), expected(c.main_left));
    EXPECT_EQ(held(officer, SECOND), expected(c.second_left));
    // The scenario keeps the fallen officer's record without what he left on the ground.
    if (c.rank > RANK_CAPTAIN)
      EXPECT_EQ(kept_with_record, std::vector<int32_t>{0});
    else
      EXPECT_TRUE(kept_with_record.empty());
  }
}

TEST_F(OfficerItemsTest, GeneralsStoredInTheProfileLeaveTheirClassFifteenItemsButInScenarioFive) {
  profile_array.current_number = static_cast<int16_t>(profile_array.add("Tester"));
  struct Case {
    const char* what;
    int32_t scenario;
    int16_t rank;
    std::vector<Lying> main_left, second_left;
  };
  const Case cases[] = {
      {"a general leaves them", 1, RANK_GENERAL, {{&potion_, 2}}, {}},
      {"a king too", 3, RANK_KING, {{&potion_, 2}}, {}},
      {"in scenario 5 he takes them along",
       5,
       RANK_GENERAL,
       {{&letter_, 1}, {&potion_, 2}, {&letter_, 3}},
       {{&gold_bar_, 4}}},
      {"a captain is not stored and keeps them",
       1,
       RANK_CAPTAIN,
       {{&letter_, 1}, {&potion_, 2}, {&letter_, 3}},
       {{&gold_bar_, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scenario_number = c.scenario;
    unit_array.clear();
    Unit& officer = carrier(
        c.rank, {{MAIN, &letter_, 1}, {MAIN, &potion_, 2}, {MAIN, &letter_, 3}, {SECOND, &gold_bar_, 4}});
    unit_array.store_generals_in_profile();
    EXPECT_EQ(held(officer, MAIN), expected(c.main_left));
    EXPECT_EQ(held(officer, SECOND), expected(c.second_left));
    EXPECT_EQ(profile_array.current()->find_entry("OFFICER") != nullptr, c.rank > RANK_CAPTAIN);
    profile_array.current()->entries.clear();
  }
  // A general without equipment is stored all the same.
  scenario_number = 1;
  unit_array.clear();
  Unit& bare = *unit_array[unit_array.add(type_)];
  bare.rank = RANK_GENERAL;
  bare.equipment.reset();
  unit_array.store_generals_in_profile();
  EXPECT_NE(profile_array.current()->find_entry("OFFICER"), nullptr);
}

}  // namespace
