// Item entries and the inventory grids: stack identity, topping up, placement row by row, storing
// with and without force, taking out highest slot first, copies.
#include "items/inventory_grid.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/items/carried_types.h"

namespace {

class InventoryGridTest : public CarriedTypesTest {
 protected:
  void SetUp() override {
    CarriedTypesTest::SetUp();
    arrow = add_type("ARROW", 7, 13, 1, 1, 10);
    crate = add_type("CRATE", 7, 0, 2, 2, 1);
    tall = add_type("TALL", 7, 0, 2, 3, 1);
  }
  static InventoryGrid grid(int32_t columns, int32_t rows) {
    InventoryGrid g;
    g.alloc_pages(1, columns, rows);
    return g;
  }
  // Type, count, column and row of every used slot, by slot number (0 type for a free one).
  struct Placed {
    int16_t type, count;
    int column, row;
    bool operator==(const Placed&) const = default;
  };
  static std::vector<Placed> contents(const InventoryGrid& g) {
    std::vector<Placed> out;
    for (int32_t n = 1; n <= g.slot_count(); ++n) {
      const ItemSlot& s = *g[n];
      out.push_back(s.in_use ? Placed{s.entry.type, s.entry.count, s.column, s.row} : Placed{0, 0, 0, 0});
    }
    return out;
  }
  int16_t arrow = 0, crate = 0, tall = 0;
};

TEST_F(InventoryGridTest, EntriesStackByTypeAndOwnerValuesAndNeverMoveANegativeAmount) {
  ItemEntry e;
  e.init(arrow, 1, 4);
  e.values[0] = 5;
  e.values[1] = 6;
  e.values[2] = 7;
  struct Case {
    const char* what;
    int16_t type, level;
    int32_t owner_value, owner_reference, owner_extra;
    bool same;
  } cases[] = {
      {"another level", arrow, 3, 5, 6, 7, true},
      {"another extra value", arrow, 1, 5, 6, 99, true},
      {"another type", crate, 1, 5, 6, 7, false},
      {"another owner value", arrow, 1, 8, 6, 7, false},
      {"another owner reference", arrow, 1, 5, 8, 7, false},
  };
  for (const Case& c : cases) {
    ItemEntry other;
    other.init(c.type, c.level, 1);
    other.values[0] = c.owner_value;
    other.values[1] = c.owner_reference;
    other.values[2] = c.owner_extra;
    EXPECT_EQ(e.same_stack(other), c.same) << c.what;
  }

  struct Add {
    const char* what;
    int16_t count;
    int32_t amount, count_after, amount_after;
  } adds[] = {
      {"room for all", 4, 5, 9, 0},
      {"room for part", 4, 9, 10, 3},
      {"full", 10, 5, 10, 5},
      {"above its maximum: nothing moves", 12, 5, 12, 5},
      {"a single piece takes nothing", -1, 5, -1, 5},
      {"a negative amount moves nothing", 4, -3, 4, -3},
  };
  for (const Add& a : adds) {
    ItemEntry x;
    x.init(arrow, 1, a.count);
    int32_t amount = a.amount;
    x.add_count(amount);
    EXPECT_EQ(x.count, a.count_after) << a.what;
    EXPECT_EQ(amount, a.amount_after) << a.what;
  }
}

TEST_F(InventoryGridTest, FreePlacesAreFoundRowByRowAndCellsAnswerTheirSlot) {
  InventoryGrid g = grid(6, 4);
  ASSERT_EQ(g.new_slot(2, 2, 0, 0, 0), 1);
  struct Case {
    int32_t width, height, column, row;
    bool found;
  } cases[] = {
      {2, 2, 2, 0, true}, {6, 1, 0, 2, true}, {6, 3, 0, 0, false}, {1, 1, 2, 0, true}, {7, 1, 0, 0, false}};
  for (const Case& c : cases) {
    int32_t page = -1, column = -1, row = -1;
    EXPECT_EQ(g.find_free(c.width, c.height, &page, &column, &row, 0), c.found) << c.width << "x" << c.height;
    if (!c.found) continue;
    EXPECT_EQ(page, 0);
    EXPECT_EQ(column, c.column) << c.width << "x" << c.height;
    EXPECT_EQ(row, c.row) << c.width << "x" << c.height;
  }
  // Ignoring the slot itself, its own place is free.
  int32_t page = 0, column = -1, row = -1;
  EXPECT_TRUE(g.find_free(2, 2, &page, &column, &row, 1));
  EXPECT_EQ(column, 0);

  // The 6 x 8 bag fills each row left to right before the next.
  InventoryGrid bag = grid(6, 8);
  int32_t arrows = 6 * 8 * 10 - 5;
  ASSERT_TRUE(bag.add_item(arrow, 1, arrows, 0, 0, 0, false));
  EXPECT_EQ(arrows, 0);
  ASSERT_EQ(bag.slot_count(), 48);
  for (int32_t n = 1; n <= 48; ++n) {
    EXPECT_EQ((*bag[n]).column, (n - 1) % 6) << n;
    EXPECT_EQ((*bag[n]).row, (n - 1) / 6) << n;
  }
  EXPECT_EQ(bag[48]->entry.count, 5);

  // Any cell inside a 2 x 3 entry answers its slot.
  InventoryGrid h = grid(6, 4);
  int32_t one = 1;
  ASSERT_TRUE(h.add_item(arrow, 1, one, 0, 0, 0, false));
  ASSERT_EQ(h.new_slot(2, 3, 0, 3, 1), 2);
  for (int y = 1; y < 4; ++y)
    for (int x = 3; x < 5; ++x) EXPECT_EQ(h.slot_at_cell(x, y), 2) << x << "," << y;
  EXPECT_EQ(h.slot_at_cell(5, 1), 0);
  EXPECT_EQ(h.slot_at_cell(0, 0), 1);
  EXPECT_FALSE(h.cells_free(2, 2, 0, 2, 0, 0));
  EXPECT_TRUE(h.cells_free(2, 2, 0, 3, 1, 2));
  EXPECT_FALSE(h.cells_free(2, 2, 0, 5, 0, 0));  // past the right edge
}

TEST_F(InventoryGridTest, StoringSplitsAtTheStackMaximumAndTopsUpTheStack) {
  InventoryGrid g = grid(6, 4);
  int32_t count = 25;
  ASSERT_TRUE(g.add_item(arrow, 1, count, 0, 0, 0, false));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(contents(g), (std::vector<Placed>{{arrow, 10, 0, 0}, {arrow, 10, 1, 0}, {arrow, 5, 2, 0}}));
  count = 7;
  ASSERT_TRUE(g.add_item(arrow, 1, count, 0, 0, 0, false));
  EXPECT_EQ(contents(g),
            (std::vector<Placed>{{arrow, 10, 0, 0}, {arrow, 10, 1, 0}, {arrow, 10, 2, 0}, {arrow, 2, 3, 0}}));
  EXPECT_EQ(g.count_item(arrow), 32);
  EXPECT_EQ(g.count_of_class(7), 32);
  EXPECT_EQ(g.count_of_class(9), 0);

  // Another owner value makes its own stack beside the first.
  count = 3;
  ASSERT_TRUE(g.add_item(arrow, 1, count, 42, 0, 0, false));
  EXPECT_EQ(g[5]->entry.count, 3);
  EXPECT_EQ(g[5]->entry.values[0], 42);
  EXPECT_EQ(g[4]->entry.count, 2);

  // A single piece keeps its negative count and is never topped up.
  count = -1;
  ASSERT_TRUE(g.add_item(arrow, 1, count, 0, 0, 0, false));
  EXPECT_EQ(g[6]->entry.count, -1);
  count = 8;
  ASSERT_TRUE(g.add_item(arrow, 1, count, 0, 0, 0, false));
  EXPECT_EQ(g[6]->entry.count, -1);
  EXPECT_EQ(g[4]->entry.count, 10);

  // Nothing of type 0 or of an unknown type.
  count = 5;
  EXPECT_FALSE(g.add_item(0, 1, count, 0, 0, 0, true));
  EXPECT_FALSE(g.add_item(999, 1, count, 0, 0, 0, true));
  EXPECT_EQ(count, 5);
}

TEST_F(InventoryGridTest, AFullGridStoresOnlyWithForce) {
  // Two cells, each a stack of 0: full of places, room 20.
  InventoryGrid g = grid(2, 1);
  for (int i = 0; i < 2; ++i) {
    int32_t one = 10;
    ASSERT_TRUE(g.add_item(arrow, 1, one, 0, 0, 0, false));
  }
  g[1]->entry.count = 0;
  g[2]->entry.count = 0;
  int32_t count = 30;
  EXPECT_FALSE(g.add_item(arrow, 1, count, 0, 0, 0, false));
  EXPECT_EQ(count, 30);
  EXPECT_EQ(g[1]->entry.count, 0);
  EXPECT_EQ(g[2]->entry.count, 0);
  EXPECT_TRUE(g.add_item(arrow, 1, count, 0, 0, 0, true));
  EXPECT_EQ(count, 10);
  EXPECT_EQ(g[1]->entry.count, 10);
  EXPECT_EQ(g[2]->entry.count, 10);

  // A type that fits nowhere (too wide) stores nothing, with or without force.
  InventoryGrid narrow = grid(1, 4);
  count = 1;
  EXPECT_FALSE(narrow.add_item(crate, 1, count, 0, 0, 0, false));
  EXPECT_TRUE(narrow.add_item(crate, 1, count, 0, 0, 0, true));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(narrow.slot_count(), 0);
}

TEST_F(InventoryGridTest, ATypeWithoutAStackMaximumIsStoredAsOneStack) {
  const int16_t loose = add_type("LOOSE", 7, 0, 1, 1, 0);
  InventoryGrid g = grid(6, 4);
  int32_t count = 7;
  ASSERT_TRUE(g.add_item(loose, 1, count, 0, 0, 0, false));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(contents(g), (std::vector<Placed>{{loose, 7, 0, 0}}));
  // More of it cannot top the stack up: a second stack.
  count = 3;
  ASSERT_TRUE(g.add_item(loose, 1, count, 0, 0, 0, false));
  EXPECT_EQ(contents(g), (std::vector<Placed>{{loose, 7, 0, 0}, {loose, 3, 1, 0}}));
}

TEST_F(InventoryGridTest, PuttingAtACellTopsUpFirstAndKeepsTheRestWhole) {
  InventoryGrid g = grid(6, 4);
  int32_t count = 6;
  ASSERT_TRUE(g.add_item(arrow, 1, count, 0, 0, 0, false));
  g.put_at(arrow, 1, 29, 0, 0, 0, 0, 4, 2);
  EXPECT_EQ(contents(g), (std::vector<Placed>{{arrow, 10, 0, 0}, {arrow, 25, 4, 2}}));
  // A taken place is left alone.
  g.put_at(crate, 1, 1, 0, 0, 0, 0, 3, 2);
  EXPECT_EQ(g.slot_count(), 2);
  EXPECT_EQ(g.slot_at_cell(4, 2), 2);
  g.put_at(crate, 1, -1, 0, 0, 0, 0, 0, 2);
  EXPECT_EQ(g[3]->entry.count, -1);
  EXPECT_EQ(g.slot_at_cell(1, 3), 3);
}

TEST_F(InventoryGridTest, TakingOutEmptiesTheHighestSlotFirst) {
  // Removing 2 of two stacks of 5 takes both from the higher slot (5 and 3 are left, not 4 and 4).
  struct Case {
    const char* what;
    int16_t first, second;
    int32_t take;
    std::vector<Placed> left;
  };
  const Case cases[] = {
      {"3 of 2 and 5", 2, 5, 3, {{arrow, 2, 0, 0}, {arrow, 2, 1, 0}}},
      {"2 of 5 and 5", 5, 5, 2, {{arrow, 5, 0, 0}, {arrow, 3, 1, 0}}},
      {"6 of 2 and 5", 2, 5, 6, {{arrow, 1, 0, 0}, {0, 0, 0, 0}}},
      {"more than there is", 2, 5, 50, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"a count of 0 takes every stack", 2, 5, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InventoryGrid g = grid(6, 4);
    ASSERT_EQ(g.new_slot(1, 1, 0, 0, 0), 1);
    ASSERT_EQ(g.new_slot(1, 1, 0, 1, 0), 2);
    g[1]->entry.init(arrow, 1, c.first);
    g[2]->entry.init(arrow, 1, c.second);
    g.remove_item(arrow, c.take);
    EXPECT_EQ(contents(g), c.left);
    // Emptied slots free their cells.
    for (int32_t n = 1; n <= 2; ++n)
      if (g.is_empty_slot(n)) {
        EXPECT_EQ(g.cell(n - 1, 0), 0);
      }
  }
}

TEST_F(InventoryGridTest, SlotNumbersStayAndCopiesAgree) {
  InventoryGrid g = grid(6, 4);
  int32_t count = 30;
  ASSERT_TRUE(g.add_item(arrow, 1, count, 0, 0, 0, false));
  g.remove(2);
  EXPECT_TRUE(g.is_empty_slot(2));
  EXPECT_EQ(g.cell(1, 0), 0);
  EXPECT_EQ(g.find_item(arrow), 3);
  // The copy keeps the slot numbers, the free slot and the cells.
  InventoryGrid copy = grid(4, 1);
  copy.copy_from(g);
  EXPECT_EQ(copy.columns(), 6);
  EXPECT_EQ(copy.rows(), 4);
  EXPECT_EQ(contents(copy), contents(g));
  EXPECT_EQ(copy.free_slots(), std::vector<int32_t>{2});
  // A freed number is the next slot's, in the original and in the copy alike.
  EXPECT_EQ(g.new_slot(1, 1, 0, 1, 0), 2);
  EXPECT_EQ(copy.new_slot(1, 1, 0, 1, 0), 2);
  EXPECT_EQ(copy.cell(1, 0), 2);
  EXPECT_EQ(g.new_slot(1, 1, 0, 4, 0), 4);
  EXPECT_EQ(copy.slot_count(), 3);
}

}  // namespace
