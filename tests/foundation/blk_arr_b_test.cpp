/*
 * Checks an array that is reached by 1-based position while its elements sit in slots of fixed
 * blocks. Deleting an element renumbers the later ones but leaves their bytes where they are, and
 * a freed slot serves a later add. The fixture sets up int32_t elements, four to a block, before
 * each test and frees them after it.
 */
#include "foundation/blk_arr_b.h"

#include "foundation/mem.h"
#include "tests/support/test_support.h"

namespace {

class BlkArrBTest : public ::testing::Test {
 protected:
  void SetUp() override { arr.init_indexed(sizeof(int32_t), 4); }
  void TearDown() override { arr.free_indexed(); }
  int add(int32_t v) { return arr.add(&v); }
  int32_t at(int pos) { return *static_cast<int32_t*>(arr[pos]); }
  BlkArrB arr;
};

TEST_F(BlkArrBTest, AddressesStayWhileOthersComeAndGo) {
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(add(i * 10), i);
  EXPECT_EQ(arr.block_count(), 2);
  void* third = arr[3];
  arr.del(2);
  EXPECT_EQ(arr.count(), 4);
  EXPECT_EQ(arr[2], third);  // former position 3, same address
  EXPECT_EQ(at(2), 30);
  EXPECT_EQ(add(99), 5);
  EXPECT_EQ(arr.slot(2), arr[5]);  // the freed slot is reused at the new position
  EXPECT_EQ(at(5), 99);
  EXPECT_EQ(arr[2], third);
  // Growing to 40 elements needs more blocks; moving the old ones instead would leave the pointer
  // in third dangling.
  for (int i = 6; i <= 40; ++i) add(i);
  EXPECT_EQ(arr[2], third);
  EXPECT_EQ(at(2), 30);
}

TEST_F(BlkArrBTest, ClearKeepsBlocksAndReusesSlotOne) {
  for (int i = 1; i <= 5; ++i) add(i);
  void* first = arr[1];
  const int32_t live = mem.count;
  arr.clear_indexed();
  EXPECT_EQ(arr.count(), 0);
  EXPECT_EQ(add(7), 1);
  EXPECT_EQ(arr[1], first);
  // An unchanged allocation count shows that the clear gave nothing back.
  EXPECT_EQ(mem.count, live);
  EXPECT_EQ(arr.block_count(), 2);
}

TEST_F(BlkArrBTest, AddZeroedAndOutOfRangePositions) {
  add(5);
  EXPECT_EQ(arr.add_zeroed(6), 2);
  EXPECT_EQ(arr.count(), 7);
  for (int i = 2; i <= 7; ++i) EXPECT_EQ(at(i), 0);
  EXPECT_EQ(arr[0], nullptr);
  EXPECT_EQ(arr[8], nullptr);
  arr.del(0);
  arr.del(8);
  EXPECT_EQ(arr.count(), 7);
  int32_t out = -1;
  arr.read(&out, 1);
  EXPECT_EQ(out, 5);
}

}  // namespace
