// The item array's record numbers: freed records are filled again, and a double delete is refused.
#include "items/item_array.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

class ItemArrayTest : public ::testing::Test {
 protected:
  ~ItemArrayTest() override { items.deinit(); }
  ItemArray items;
};

TEST_F(ItemArrayTest, NumbersStartAtOneAndTheLastFreedIsFilledFirst) {
  for (int16_t type = 1; type <= 3; ++type) EXPECT_EQ(items.create(type), type);
  items.del(1);
  items.del(3);
  EXPECT_TRUE(items.is_deleted(3));
  EXPECT_EQ(items[0], nullptr);
  EXPECT_EQ(items.create(7), 3);
  EXPECT_EQ(items[3]->recno, 3);
  EXPECT_EQ(items[3]->item_type, 7);
  EXPECT_EQ(items.create(7), 1);
  EXPECT_EQ(items.create(7), 4);
}

// It used to pass without a word; the freed record stays listed once.
TEST_F(ItemArrayTest, ADoubleDeleteIsRefused) {
  items.create(1);
  const int32_t n = items.create(1);
  items.del(n);
  captured_boxes().clear();
  EXPECT_FATAL(items.del(n), "ItemArray[]");
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text, "ItemArray[]\nRecord 2 is already free.");
  EXPECT_EQ(items.create(1), n);
  EXPECT_EQ(items.create(1), 3);
}

}  // namespace
