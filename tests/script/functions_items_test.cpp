// The item functions: making, placing, finding and deleting items, boxes and their content, handing
// items to units and counting or taking what they carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/item_res.h"
#include "game/trigger_system.h"
#include "items/inventory_grid.h"
#include "items/item_array.h"
#include "items/item_box.h"
#include "items/modify_item_array.h"
#include "items/unit_equipment.h"
#include "items/world_item_stack.h"
#include "script/script_imports.h"
#include "tests/script/unit_functions_fixture.h"
#include "world/world_array.h"

namespace {

// Makes, moves, hands out and deletes items by script calls and then reads the global item
// records, or the bags of a unit, to see what happened. The fixture registers three item types, a
// stacking arrow, a box and a stacking potion, and makes the shared world the current one. Calls
// answer record numbers, which a test feeds into its next calls. The tables are global, so
// TearDown empties them, the items before their types, and lets go of the world before the base
// fixture is torn down.
class ItemFunctions : public UnitFunctionsTest {
 protected:
  void SetUp() override {
    UnitFunctionsTest::SetUp();
    world_array.current = &world;
    arrow = add_type("ARROW", 0, 13, true, 5);
    crate = add_type("CRATE", ItemArray::CLASS_BOX, 26, false, 1);
    potion = add_type("POTION_HEAL", 0, 21, true, 10);
  }
  void TearDown() override {
    trigger_system.clear();
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
    world_array.current = nullptr;
    UnitFunctionsTest::TearDown();
  }
  // All three types share levels 1 to 5, a default count of 3 and a size of one cell. The tests
  // lean on these numbers: a count of 3 on the ground, content at level 1, level 9 refused.
  static int16_t add_type(const char* name, int16_t class_code, int16_t type_code, bool pickable,
                          int16_t stack) {
    ItemInfo t;
    t.name = name;
    t.class_code = class_code;
    t.type_code = type_code;
    t.pickable = pickable;
    t.min_level = 1;
    t.max_level = 5;
    t.default_count = 3;
    t.stack_max = stack;
    t.width = t.height = 1;
    return item_res.add(t);
  }
  // Runs one statement and reads its value as a real, which the position getters need. The type is
  // not checked, so use it only on functions that answer a real.
  static float real_call(const std::string& statement) {
    CompiledScript c = compile_text("\"t\" {\n" + statement + "\n}", "items.SCE");
    EXPECT_EQ(c.answer, 1) << c.error();
    c.script->execute();
    return static_cast<CallStatement*>(c.script->statement(1))->call->value.real;
  }
  static std::string f(const char* name, const std::string& args) {
    return "FUNC(" + q(name) + ", " + args + ")";
  }

  int16_t arrow = 0, crate = 0, potion = 0;
};

TEST_F(ItemFunctions, ItemsAreMadePlacedFoundAndDeleted) {
  const int32_t a = call(f("add_item", q("ARROW") + ", " + q("FRENCH")));
  // Stops the test here on failure, because the number is used as an index from now on.
  ASSERT_GT(a, 0);
  EXPECT_EQ(item_array[a]->nation, FRENCH);
  EXPECT_EQ(call(f("add_item", q("NO_SUCH_TYPE") + ", " + q("FRENCH"))), 0);
  // A type lying on the ground gets its stack, with the type's minimum level and default count.
  const SectorEntry* stack = item_array[a]->get_stack();
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->entry.count, 3);
  EXPECT_EQ(call(f("is_item_on_floor", n(a))), 1);
  // Placing an item answers the item's own number, not 1.
  EXPECT_EQ(call(f("set_item_pos", n(a) + ", 100.0, 200.0, 5.0")), a);
  EXPECT_EQ(item_array[a]->world, &world);
  // A ground entry's position is the item's, even when the record's own says otherwise.
  item_array[a]->position.x = 999.0f;
  EXPECT_EQ(real_call(f("get_item_pos_x", n(a))), 100.0f);
  EXPECT_EQ(real_call(f("get_item_pos_y", n(a))), 200.0f);
  // There is no item 777, and the answer is 0.0, so a script cannot tell a missing item from one
  // lying at x 0.
  EXPECT_EQ(real_call(f("get_item_pos_x", "777")), 0.0f);

  // Three items of one name all go.
  for (int i = 0; i < 3; ++i) {
    const int32_t made =
        call(f("add_item_box", q("CRATE") + ", " + q("loot") + ", 1.0, 2.0, 3.0, 90, " + q("")));
    ASSERT_GT(made, 0);
    EXPECT_EQ(call(f("is_item_box", n(made))), 1);
  }
  const int32_t last = call(f("search_item_by_name", q("LOOT")));
  // The search finds the newest of the three boxes, and records count from 1, so its number equals
  // the array's size. The name was given in lower case and is found in upper case.
  EXPECT_EQ(last, item_array.size());
  // The script gives the heading in degrees and the item keeps radians, so 90 becomes half of pi.
  EXPECT_NEAR(item_array[last]->get_heading(), 1.5707963f, 1e-5f);
  EXPECT_EQ(call(f("del_item_by_name", q("loot"))), 1);
  // A single box left over would still be found here, so 0 shows that one delete took all three.
  EXPECT_EQ(call(f("search_item_by_name", q("loot"))), 0);

  // A reused record holds another item: the old name is gone.
  const int32_t named =
      call(f("add_item_box", q("CRATE") + ", " + q("first") + ", 0.0, 0.0, 0.0, 0, " + q("")));
  // The item is there under that name, whatever the case, so it does not count as deleted.
  EXPECT_EQ(call(f("is_item_deleted_by_name", n(named) + ", " + q("FIRST"))), 0);
  EXPECT_EQ(call(f("del_item", n(named))), 1);
  const int32_t reused =
      call(f("add_item_box", q("CRATE") + ", " + q("second") + ", 0.0, 0.0, 0.0, 0, " + q("")));
  // The freed record goes to the next item made, which is why a number alone does not prove that
  // an item is still the same one.
  EXPECT_EQ(reused, named);
  EXPECT_EQ(call(f("is_item_deleted_by_name", n(named) + ", " + q("first"))), 1);
}

TEST_F(ItemFunctions, ABoxHoldsAContentTypeAtItsMinimumLevel) {
  const int32_t box =
      call(f("add_item_box", q("CRATE") + ", " + q("chest") + ", 0.0, 0.0, 0.0, 0, " + q("ARROW")));
  ASSERT_GT(box, 0);
  const ItemBox& b = *static_cast<ItemBox*>(item_array[box]->as_box());
  EXPECT_EQ(b.content_type, arrow);
  EXPECT_EQ(b.content_level, 1);
  // With an unknown box type nothing is made, even though the content type is a good one.
  EXPECT_EQ(call(f("add_item_box", q("NONE") + ", " + q("chest") + ", 0.0, 0.0, 0.0, 0, " + q("ARROW"))), 0);
}

TEST_F(ItemFunctions, ANationCodeWithoutALiveNationSetsNone) {
  const int32_t a = call(f("add_item", q("ARROW") + ", " + q("ENGLISH")));
  EXPECT_EQ(call(f("set_item_nation", n(a) + ", " + q("MERCS"))), MERCS);
  EXPECT_EQ(item_array[a]->nation, MERCS);
  // The name MERCS still names a code, but its nation no longer counts as live. The item then
  // loses its nation instead of keeping the old one.
  nation_array[MERCS]->deleted = 1;
  EXPECT_EQ(call(f("set_item_nation", n(a) + ", " + q("MERCS"))), 0);
  EXPECT_EQ(item_array[a]->nation, 0);
  // The flag sits in a global record, so it is put back for whatever runs next.
  nation_array[MERCS]->deleted = 0;
}

TEST_F(ItemFunctions, UnitsAreGivenCountedAndRelievedOfItems) {
  Unit& u = make();
  ASSERT_NE(u.equipment, nullptr);
  // The bags have to exist before anything can be put into them or counted.
  u.equipment->ensure_grids();
  const std::string who = n(u.recno);
  // A count outside 1..32767 is refused, never cut to 16 bits.
  for (const char* quantity : {"0", "-3", "65546"})
    EXPECT_EQ(call(f("give_item_to_unit", q("ARROW") + ", 1, " + quantity + ", " + who)), 0) << quantity;
  EXPECT_EQ(call(f("get_item_quantity_in_unit_inventory", n(arrow) + ", " + who)), 0);
  // Twenty is more than one stack of 5 can hold; the count below adds up everything the unit
  // carries.
  EXPECT_EQ(call(f("give_item_to_unit", q("ARROW") + ", 1, 20, " + who)), 1);
  EXPECT_EQ(call(f("get_item_quantity_in_unit_inventory", n(arrow) + ", " + who)), 20);
  EXPECT_EQ(call(f("give_item_to_unit", q("ARROW") + ", 9, 1, " + who)), 0) << "a level outside the type's";
  EXPECT_EQ(call(f("give_item_to_unit", q("ARROW") + ", 1, 1, 999")), 0);

  // Two stacks of 5 in a bag lose a count of 2 by the bag's own rule: the highest slot first,
  // emptied before the next, so 5 and 3 stay.
  UnitEquipment& eq = *u.equipment;
  // Clears the arrows given above, the ammo slot included, so that the ten put into the main bag
  // next are the only ones to take from.
  eq.remove_item(arrow, u.recno, 0);
  eq.free_ammo_slot();
  int32_t ten = 10;
  ASSERT_TRUE(eq.grid(UnitEquipment::MAIN_BAG)->add_item(arrow, 1, ten, 0, 0, 0, false));
  EXPECT_EQ(call(f("remove_item_from_unit_inventory", n(arrow) + ", " + who + ", 2")), 1);
  InventoryGrid& bag = *eq.grid(UnitEquipment::MAIN_BAG);
  std::vector<int32_t> counts;
  // Walks from the highest slot down, so the first number in counts belongs to the slot that must
  // lose arrows first: 5 - 2 leaves 3, and the other stack keeps its 5.
  for (int32_t s = bag.slot_count(); s >= 1; --s)
    if (const ItemSlot* slot = bag[s]; slot && !bag.is_empty_slot(s) && slot->entry.type == arrow)
      counts.push_back(slot->entry.count);
  EXPECT_EQ(counts, (std::vector<int32_t>{3, 5}));
  // Without a count the call takes every item of that type.
  EXPECT_EQ(call(f("remove_item_from_unit_inventory", n(arrow) + ", " + who)), 1);
  EXPECT_EQ(call(f("get_item_quantity_in_unit_inventory", n(arrow) + ", " + who)), 0);
  EXPECT_EQ(call(f("remove_item_from_unit_inventory", n(arrow) + ", 999")), 0);
}

// A handed potion is drunk at once only when its type says so (a use value); any other potion is
// carried. The troop's hand-over puts goods into the troop's supplies, the second bag, only.
TEST_F(ItemFunctions, HandedPotionsAreDrunkOnlyWhenTheirTypeSaysSoAndTroopsGetThemAsSupplies) {
  // Each row hands over two potions and gives what each bag should then hold and the unit's hit
  // points. When the type is drunk at once, both bags stay empty and the hit points go from 40 to
  // 100, whichever function is used.
  const struct {
    const char* function;
    int32_t use_value;
    int32_t main_bag, second_bag, hit_points;
  } cases[] = {
      {"give_item_to_unit", 0, 2, 0, 40},
      {"give_item_to_unit", 1, 0, 0, 100},
      {"give_item_to_unit_troop", 0, 0, 2, 40},
      {"give_item_to_unit_troop", 1, 0, 0, 100},
  };
  // The type record is changed in place, so the use value set in the loop applies to the next
  // hand-over.
  ItemInfo& healing = *item_res.get(potion);
  healing.class_code = 7;
  healing.main_effect_base = 50;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " use " + std::to_string(c.use_value));
    healing.use_value = c.use_value;
    // A new unit for each row, so neither potions nor healing carry over from the row before.
    Unit& u = make();
    ASSERT_NE(u.equipment, nullptr);
    u.equipment->ensure_grids();
    u.hit_point = 40;
    EXPECT_EQ(call(f(c.function, q("POTION_HEAL") + ", 1, 2, " + n(u.recno))), 1);
    // Adds up the potions over all used slots of one bag, since the goods need not lie in a single
    // slot. Slots count from 1.
    const auto count = [&](int which) {
      const InventoryGrid& g = *u.equipment->grid(which);
      int32_t sum = 0;
      for (int32_t s = 1; s <= g.slot_count(); ++s)
        if (const ItemSlot* slot = g[s]; slot && !g.is_empty_slot(s) && slot->entry.type == potion)
          sum += slot->entry.count;
      return sum;
    };
    EXPECT_EQ(count(UnitEquipment::MAIN_BAG), c.main_bag);
    EXPECT_EQ(count(UnitEquipment::SECOND_BAG), c.second_bag);
    EXPECT_EQ(u.hit_point, c.hit_points);
  }
}

}  // namespace
