// What a unit carries: where `equip` puts an obtained item, the bonuses of what is held and worn,
// taking items out, copies and the stored form.
#include "items/unit_equipment.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <vector>

#include "items/items_imports.h"
#include "tests/items/carried_types.h"

namespace {

constexpr int32_t UNIT = 7;
constexpr int16_t UNIT_TYPE = 3;

// The hand items made and taken away, and the unique types handed out.
struct Calls {
  std::vector<std::vector<int32_t>> hand_weapons;
  std::vector<int16_t> unique;
};

class UnitEquipmentTest : public CarriedTypesTest {
 protected:
  void SetUp() override {
    CarriedTypesTest::SetUp();
    calls = Calls();
    items_imports.unit_type = [](int32_t unit) { return unit == UNIT ? UNIT_TYPE : int16_t{0}; };
    items_imports.hand_weapon = [](int32_t unit, int32_t hand, int16_t type) {
      calls.hand_weapons.push_back({unit, hand, type});
    };
    items_imports.unique_item_given = [](int16_t type) { calls.unique.push_back(type); };
    gold = add_type("GOLD", 7, 0, 1, 1, 100);
    food = add_type("FOOD", 15, 0, 2, 2, 10);
    arrow = add_type("ARROW", 3, 13, 1, 1, 20);
    bolt = add_type("BOLT", 3, 16, 1, 1, 20);
    dagger = add_type("DAGGER", 2, 8, 1, 2, 1);
    sword = add_type("SWORD", 2, 9, 1, 3, 1);
    bow = add_type("BOW", 2, 11, 1, 3, 1);
    crossbow = add_type("CROSSBOW", 2, 12, 2, 2, 1);
    ring = add_accessory("RING", UnitEquipment::MAX_HIT_POINT, 10, 5);
    armour = add_type("ARMOUR", 5, 19, 2, 3, 1);
  }
  static UnitEquipment& captain(UnitEquipment& e) {
    e.create_grids(true);
    return e;
  }
  static int32_t cells_used(const InventoryGrid* g) {
    int32_t n = 0;
    for (int32_t y = 0; y < g->rows(); ++y)
      for (int32_t x = 0; x < g->columns(); ++x) n += g->cell(x, y) != 0;
    return n;
  }
  static inline Calls calls;
  int16_t gold = 0, food = 0, arrow = 0, bolt = 0, dagger = 0, sword = 0, bow = 0, crossbow = 0, ring = 0,
          armour = 0;
};

TEST_F(UnitEquipmentTest, GoodsGoIntoTheBagsAndAnswerWhatIsLeft) {
  UnitEquipment e;
  captain(e);
  InventoryGrid& main = *e.grid(UnitEquipment::MAIN_BAG);
  InventoryGrid& second = *e.grid(UnitEquipment::SECOND_BAG);
  EXPECT_EQ(e.equip(gold, 1, 250, UNIT), 1);
  EXPECT_EQ(main.count_item(gold), 250);
  EXPECT_EQ(second.count_item(gold), 0);
  // Second bag only: the main bag's stacks are not topped up.
  EXPECT_EQ(e.equip(gold, 1, 30, UNIT, 0, 0, 0, true), 1);
  EXPECT_EQ(main.count_item(gold), 250);
  EXPECT_EQ(second.count_item(gold), 30);
  // 12 + 6 = 18 places of 2 x 2 food, 10 a stack: 185 leaves 5 over.
  UnitEquipment f;
  captain(f);
  EXPECT_EQ(f.equip(food, 1, 185, UNIT), -5);
  EXPECT_EQ(f.count_item(food), 180);
  // Full bags, stacks full: nothing is stored.
  EXPECT_EQ(f.equip(food, 1, 3, UNIT), 0);
  EXPECT_EQ(f.count_item(food), 180);
  // A single piece needs a place of its own.
  EXPECT_EQ(f.equip(food, 1, -1, UNIT), 0);
  EXPECT_EQ(e.equip(food, 1, -1, UNIT), 1);
  EXPECT_EQ(main.count_item(food), 1);
  // Without bags (a soldier), goods are refused.
  UnitEquipment soldier;
  soldier.ensure_accessory_grid();
  EXPECT_EQ(soldier.equip(gold, 1, 5, UNIT), 0);
}

TEST_F(UnitEquipmentTest, AmmunitionFillsTheSlotOfItsWeaponThenTheBags) {
  UnitEquipment e;
  captain(e);
  ASSERT_TRUE(e.set_ranged_slot(bow, 1, 1));
  EXPECT_EQ(e.equip(arrow, 1, 50, UNIT), 1);
  ASSERT_NE(e.ammo_item(), nullptr);
  EXPECT_EQ(e.ammo_item()->count, 20);
  const InventoryGrid& main = *e.grid(UnitEquipment::MAIN_BAG);
  ASSERT_EQ(main.slot_count(), 2);
  EXPECT_EQ(main[1]->entry.count, 20);
  EXPECT_EQ(main[2]->entry.count, 10);
  // Used arrows are topped up from a new find before the bag.
  e.use_ammo(15);
  EXPECT_EQ(e.equip(arrow, 1, 12, UNIT), 1);
  EXPECT_EQ(e.ammo_item()->count, 17);
  EXPECT_EQ(main.count_item(arrow), 30);
  EXPECT_EQ(e.equip(arrow, 1, 10, UNIT), 1);
  EXPECT_EQ(e.ammo_item()->count, 20);
  EXPECT_EQ(main[2]->entry.count, 17);
  // The last arrow used frees the slot.
  e.use_ammo(20);
  EXPECT_EQ(e.ammo_item(), nullptr);

  // Bolts beside a bow stay out of the slot; beside a crossbow they go in.
  EXPECT_EQ(e.equip(bolt, 1, 5, UNIT), 1);
  EXPECT_EQ(e.ammo_item(), nullptr);
  EXPECT_EQ(main.count_item(bolt), 5);
  UnitEquipment c;
  captain(c);
  ASSERT_TRUE(c.set_ranged_slot(crossbow, 1, 1));
  EXPECT_EQ(c.equip(bolt, 1, 5, UNIT), 1);
  ASSERT_NE(c.ammo_item(), nullptr);
  EXPECT_EQ(c.ammo_item_type(), bolt);

  // A single piece goes into the main bag, not the slot.
  UnitEquipment p;
  captain(p);
  EXPECT_EQ(p.equip(arrow, 1, -1, UNIT), 1);
  EXPECT_EQ(p.ammo_item(), nullptr);
  EXPECT_EQ(p.grid(UnitEquipment::MAIN_BAG)->count_item(arrow), 1);
  // Without bags or a free slot, ammunition is refused; with the slot free, it is taken.
  UnitEquipment soldier;
  EXPECT_EQ(soldier.equip(arrow, 1, 30, UNIT), -10);
  EXPECT_EQ(soldier.ammo_item()->count, 20);
  EXPECT_EQ(soldier.equip(bolt, 1, 3, UNIT), 0);
}

TEST_F(UnitEquipmentTest, WeaponsGoToTheirHandsOrSlotWhenUsableAndFreeElseTheBags) {
  struct Case {
    const char* what;
    int16_t type;
    int hand;
  } cases[] = {{"a type 8 weapon into hand 1", dagger, 1}, {"a type 9 weapon into hand 0", sword, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls = Calls();
    UnitEquipment e;
    captain(e);
    EXPECT_EQ(e.equip(c.type, 2, 1, UNIT), 1);
    ASSERT_NE(e.hand_slot(c.hand), nullptr);
    EXPECT_EQ(e.hand_slot(c.hand)->type, c.type);
    EXPECT_EQ(e.hand_slot(c.hand)->level, 2);
    EXPECT_EQ(e.hand_slot(1 - c.hand), nullptr);
    EXPECT_EQ(calls.hand_weapons, (std::vector<std::vector<int32_t>>{{UNIT, c.hand, c.type}}));
    // A hand taken: the next weapon goes to the main bag, without a hand item.
    EXPECT_EQ(e.equip(sword, 1, 1, UNIT), 1);
    EXPECT_EQ(e.grid(UnitEquipment::MAIN_BAG)->count_item(sword), 1);
    EXPECT_EQ(calls.hand_weapons.size(), 1u);
  }
  // Made for another unit type: into the bag.
  ItemInfo* own = item_res.get(sword);
  own->usable_unit = UNIT_TYPE + 1;
  UnitEquipment e;
  captain(e);
  EXPECT_EQ(e.equip(sword, 1, 1, UNIT), 1);
  EXPECT_EQ(e.hand_slot(0), nullptr);
  own->usable_unit = UNIT_TYPE;
  EXPECT_EQ(e.equip(sword, 1, 1, UNIT), 1);
  EXPECT_NE(e.hand_slot(0), nullptr);

  // Ranged weapons: the slot when free and the ammunition fits.
  UnitEquipment r;
  captain(r);
  EXPECT_EQ(r.equip(bow, 1, 1, UNIT), 1);
  EXPECT_EQ(r.ranged_item_type(), bow);
  EXPECT_EQ(r.equip(crossbow, 1, 1, UNIT), 1);
  EXPECT_EQ(r.ranged_item_type(), bow);
  EXPECT_EQ(r.grid(UnitEquipment::MAIN_BAG)->count_item(crossbow), 1);
  UnitEquipment b;
  captain(b);
  b.set_ammo_slot(bolt, 1, 10);
  EXPECT_EQ(b.equip(bow, 1, 1, UNIT), 1);
  EXPECT_EQ(b.ranged_item(), nullptr);
  EXPECT_EQ(b.grid(UnitEquipment::MAIN_BAG)->count_item(bow), 1);
  EXPECT_EQ(b.equip(crossbow, 1, 1, UNIT), 1);
  EXPECT_EQ(b.ranged_item_type(), crossbow);
  // Only bows and crossbows enter the ranged slot.
  EXPECT_FALSE(b.set_ranged_slot(sword, 1, 1));
  // Nowhere to go: refused.
  UnitEquipment soldier;
  soldier.set_hand_slot(1, 0, sword, 1, 1);
  EXPECT_EQ(soldier.equip(sword, 1, 1, UNIT), 0);
}

TEST_F(UnitEquipmentTest, AccessoriesFillTheirGridThenTheBagAndOtherItemsAreAcceptedUnstored) {
  UnitEquipment e;
  captain(e);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(e.equip(ring, 1, 1, UNIT), 1);
  EXPECT_EQ(e.grid(UnitEquipment::ACCESSORY_GRID)->count_item(ring), 4);
  EXPECT_EQ(e.grid(UnitEquipment::MAIN_BAG)->count_item(ring), 0);
  EXPECT_EQ(e.equip(ring, 1, 1, UNIT), 1);
  EXPECT_EQ(e.grid(UnitEquipment::MAIN_BAG)->count_item(ring), 1);
  EXPECT_EQ(e.count_item(ring), 5);
  EXPECT_EQ(e.count_of_class(9), 5);

  // Class 5 is none of the cases: accepted, nothing stored.
  EXPECT_EQ(e.equip(armour, 1, 1, UNIT), 1);
  EXPECT_EQ(e.count_item(armour), 0);
  // An unknown type is not accepted.
  EXPECT_EQ(e.equip(999, 1, 1, UNIT), 0);

  // A unique type is recorded as handed out when stored, not when refused.
  item_res.get(ring)->unique = 1;
  calls = Calls();
  EXPECT_EQ(e.equip(ring, 1, 1, UNIT), 1);
  EXPECT_EQ(calls.unique, std::vector<int16_t>{ring});
  UnitEquipment none;
  EXPECT_EQ(none.equip(ring, 1, 1, UNIT), 0);
  EXPECT_EQ(calls.unique.size(), 1u);
}

TEST_F(UnitEquipmentTest, GridsAreMadeWhenMissingWithTheirSizes) {
  UnitEquipment soldier;
  soldier.ensure_accessory_grid();
  int32_t one = 1;
  ASSERT_TRUE(soldier.grid(UnitEquipment::ACCESSORY_GRID)->add_item(ring, 1, one, 0, 0, 0, false));
  const InventoryGrid* kept = soldier.grid(UnitEquipment::ACCESSORY_GRID);
  EXPECT_EQ(soldier.grid(UnitEquipment::MAIN_BAG), nullptr);
  soldier.ensure_grids();
  EXPECT_EQ(soldier.grid(UnitEquipment::ACCESSORY_GRID), kept);
  EXPECT_EQ(kept->count_item(ring), 1);
  UnitEquipment cap;
  cap.create_grids(false);
  EXPECT_EQ(cap.grid(UnitEquipment::ACCESSORY_GRID), nullptr);
  cap.ensure_grids();
  for (UnitEquipment* e : {&soldier, &cap}) {
    const int32_t sizes[3][2] = {{4, 1}, {6, 8}, {6, 4}};
    for (int g = 0; g < 3; ++g) {
      const InventoryGrid* grid = e->grid(g);
      ASSERT_NE(grid, nullptr) << g;
      EXPECT_EQ(grid->pages(), 1);
      EXPECT_EQ(grid->columns(), sizes[g][0]) << g;
      EXPECT_EQ(grid->rows(), sizes[g][1]) << g;
    }
  }
}

TEST_F(UnitEquipmentTest, RemovingATypeAndCopying) {
  UnitEquipment e;
  captain(e);
  e.set_hand_mode(1);
  ASSERT_EQ(e.equip(sword, 1, 1, UNIT), 1);
  ASSERT_EQ(e.equip(bow, 1, 1, UNIT), 1);
  ASSERT_EQ(e.equip(arrow, 1, 45, UNIT), 1);
  ASSERT_EQ(e.equip(ring, 3, 1, UNIT), 1);
  ASSERT_EQ(e.equip(ring, 4, 1, UNIT), 1);
  ASSERT_EQ(e.equip(gold, 1, 60, UNIT), 1);

  UnitEquipment copy;
  copy.copy_from(e);
  EXPECT_EQ(copy.hand_mode, 1);
  EXPECT_EQ(copy.hand_slot_type(0), sword);
  EXPECT_NE(copy.hand_slot(0), e.hand_slot(0));
  EXPECT_EQ(copy.ranged_item_type(), bow);
  EXPECT_EQ(copy.ammo_item()->count, 20);
  for (int16_t t : {sword, bow, arrow, ring, gold}) EXPECT_EQ(copy.count_item(t), e.count_item(t)) << t;
  EXPECT_EQ(cells_used(copy.grid(UnitEquipment::MAIN_BAG)), cells_used(e.grid(UnitEquipment::MAIN_BAG)));
  EXPECT_NE(copy.grid(UnitEquipment::MAIN_BAG), e.grid(UnitEquipment::MAIN_BAG));

  calls = Calls();
  e.remove_item(sword, UNIT, 1);
  EXPECT_EQ(e.hand_slot(0), nullptr);
  EXPECT_EQ(calls.hand_weapons, (std::vector<std::vector<int32_t>>{{UNIT, 0, 0}}));
  e.remove_item(arrow, UNIT, 10);
  EXPECT_EQ(e.ammo_item(), nullptr);
  EXPECT_EQ(e.grid(UnitEquipment::MAIN_BAG)->count_item(arrow), 15);
  e.remove_item(ring, UNIT, 1);
  EXPECT_EQ(e.count_item(ring), 0);
  e.remove_item(gold, UNIT, 0);
  EXPECT_EQ(e.count_item(gold), 0);
  // The copy is its own.
  EXPECT_EQ(copy.count_item(sword), 1);
  EXPECT_EQ(copy.count_item(arrow), 45);
  // Copying a block without grids drops the copy's grids.
  UnitEquipment bare;
  copy.copy_from(bare);
  EXPECT_EQ(copy.grid(UnitEquipment::MAIN_BAG), nullptr);
  EXPECT_EQ(copy.hand_slot(0), nullptr);
}

}  // namespace
