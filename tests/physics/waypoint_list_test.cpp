/*
 * Builds one short path backwards and checks how it reads, changes, copies and is stored. init
 * sets the start and the destination, each add_point then slips a portal in directly after the
 * start, and point(i) runs from the start at 0 to the destination at size(). A portal's float x,
 * y, z lie midway between its two integer ends a and b.
 */
#include "physics/waypoint_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// start (0, 0, 0) -> portal (10, -5)-(10, 5) -> portal (20, 0)-(20, 10) -> destination (30, 3, 1).
WaypointList sample_path() {
  WaypointList list;
  list.init(0, 0, 0, 30, 3, 1);
  // The portal nearest the destination goes in first; the one added last, at x 10, becomes point
  // 1.
  list.add_point(20, 0, 0, 20, 10, 2);
  list.add_point(10, -5, 0, 10, 5, 0);
  return list;
}

TEST(WaypointListTest, OrderFromTheStart) {
  const WaypointList list = sample_path();
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list.point(0), &list.start);
  EXPECT_EQ(list.point(1)->x, 10.0f);
  EXPECT_EQ(list.point(1)->ay, -5);
  // The middle of the portal: y is (0 + 10) / 2 and z is (0 + 2) / 2.
  EXPECT_EQ(list.point(2)->y, 5.0f);
  EXPECT_EQ(list.point(2)->z, 1.0f);
  EXPECT_EQ(list.point(3)->x, 30.0f);  // the destination, both ends on it
  EXPECT_EQ(list.point(3)->bx, 30);
  EXPECT_EQ(list.point(4), nullptr);
  EXPECT_EQ(list.point(-1), nullptr);
}

TEST(WaypointListTest, EditsKeepTheDestinationFirst) {
  WaypointList list = sample_path();
  list.set_point(31, 4, 2);
  EXPECT_EQ(list.point(3)->x, 31.0f);
  EXPECT_EQ(list.point(3)->az, 2);
  // The new point lands past the old destination and takes over that role, while 31 stays at index
  // 3.
  list.insert_point(Waypoint{40, 0, 0, 40, 0, 0, 40, 0, 0});
  ASSERT_EQ(list.size(), 4);
  EXPECT_EQ(list.point(4)->x, 40.0f);
  EXPECT_EQ(list.point(3)->x, 31.0f);
  // Clearing keeps the start.
  list.start.x = 7.0f;
  list.clear();
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(list.point(0)->x, 7.0f);
  EXPECT_EQ(list.destination(), nullptr);
  // With no destination left to move, set_point must not create one.
  list.set_point(1, 1, 1);
  EXPECT_EQ(list.size(), 0);
}

TEST(WaypointListTest, OffsetAndScaleMoveOnlyThePoints) {
  WaypointList list = sample_path();
  list.offset(100, 200, 5);
  EXPECT_EQ(list.point(0)->x, 100.0f);
  EXPECT_EQ(list.point(1)->x, 110.0f);
  EXPECT_EQ(list.point(1)->ax, 10);
  EXPECT_EQ(list.point(3)->z, 6.0f);
  list.scale(0.5f, 2.0f);
  // y was moved to 200 and is halved; z below went from 1 to 6 and is doubled.
  EXPECT_EQ(list.point(1)->y, 100.0f);
  EXPECT_EQ(list.point(1)->by, 5);
  EXPECT_EQ(list.point(3)->z, 12.0f);
}

TEST(WaypointListTest, CopiesAndStoredRecords) {
  const WaypointList list = sample_path();
  WaypointList copy;
  copy.init(9, 9, 9, 9, 9, 9);
  copy = list;
  ASSERT_EQ(copy.size(), 3);
  EXPECT_EQ(copy.point(2)->ay, 0);
  EXPECT_EQ(copy.point(2)->by, 10);

  // A null target only asks for the size.
  EXPECT_EQ(list.save_record(nullptr), size_t(40 + 36 * 3));
  std::vector<uint8_t> stored;
  const size_t written = list.save_record(&stored);
  ASSERT_EQ(written, stored.size());
  ASSERT_EQ(stored.size(), size_t(148));
  EXPECT_EQ(stored[0], 3);
  EXPECT_EQ(stored[2], 36);
  WaypointList back;
  ASSERT_EQ(back.load_record(stored.data(), stored.size()), stored.size());
  ASSERT_EQ(back.size(), 3);
  for (int i = 0; i <= 3; ++i) {
    EXPECT_EQ(back.point(i)->x, list.point(i)->x) << i;
    EXPECT_EQ(back.point(i)->ay, list.point(i)->ay) << i;
  }
  // A short or foreign record is refused and changes nothing.
  EXPECT_EQ(back.load_record(stored.data(), stored.size() - 1), 0u);
  // Byte 2 holds the size of one stored waypoint, so 35 no longer matches the layout.
  stored[2] = 35;
  EXPECT_EQ(back.load_record(stored.data(), stored.size()), 0u);
  EXPECT_EQ(back.size(), 3);
  // No stored records: the path ends where it starts.
  WaypointList empty;
  empty.start = Waypoint{5.7f, 6.2f, 1, 0, 0, 0, 0, 0, 0};
  empty.clear();
  std::vector<uint8_t> bare;
  empty.save_record(&bare);
  ASSERT_EQ(back.load_record(bare.data(), bare.size()), size_t(40));
  ASSERT_EQ(back.size(), 1);
  // 5.7 and 6.2 are stored as whole numbers and come back as 5 and 6.
  EXPECT_EQ(back.point(0)->x, 5.0f);
  EXPECT_EQ(back.point(1)->y, 6.0f);
}

}  // namespace
