// The spatial index: rectangles filed in grid cells and found by area, each once.
#include "physics/spatial_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Sorting makes the comparisons independent of the order in which a query reports. Duplicates are
// kept, so an entry reported twice fails the test.
std::vector<int32_t> values_of(const std::vector<SpatialKey>& keys) {
  std::vector<int32_t> v;
  for (const SpatialKey& k : keys) v.push_back(k.value);
  std::sort(v.begin(), v.end());
  return v;
}

TEST(SpatialIndexTest, RectanglesAreFiledInTheCellsTheyTouch) {
  SpatialIndex index;
  ASSERT_TRUE(index.init(100, 80, 10));
  EXPECT_EQ(index.columns(), 10);
  EXPECT_EQ(index.rows(), 8);
  // `cells` counts columns times rows after clamping to the grid. The last case spans columns 0 to
  // 9 but only row 7, because y = 75 already lies in the last row: 10 cells.
  struct Case {
    int32_t x1, y1, x2, y2;
    int32_t cells;
    bool allocated;
  } cases[] = {
      {1, 1, 2, 2, 1, false},         {5, 5, 15, 15, 4, false},  // 2 x 2 cells: the links are held inline
      {5, 5, 25, 15, 6, true},                                   // 3 x 2 cells: allocated links
      {-50, -50, -40, -40, 1, false},                            // before the area: column and row 0
      {500, 500, 600, 600, 1, false},                            // beyond it: the last column and row
      {-5, 75, 200, 300, 10, true},
  };
  int32_t value = 0;
  for (const Case& c : cases) {
    // The value equals the case's position in the table, which the queries below rely on. Slot 0
    // means refused, so a stored entry never gets it.
    const int32_t slot = index.insert({value++, 0}, c.x1, c.y1, c.x2, c.y2);
    ASSERT_NE(slot, 0);
    EXPECT_EQ(index.cells_of(slot), c.cells) << c.x1 << "," << c.y1;
    EXPECT_EQ(index.links_allocated(slot), c.allocated) << c.x1 << "," << c.y1;
  }
  EXPECT_EQ(index.insert({9, 0}, 5, 5, 4, 9), 0);  // inverted
  // Emptied before each further query, so no expectation depends on whether `query` clears it.
  std::vector<SpatialKey> found;
  // The rectangle at (-50, -50) shares cell (0, 0) with the query but does not overlap it.
  EXPECT_EQ(index.query(found, -40, -40, 0, 0), 1);
  EXPECT_EQ(values_of(found), std::vector<int32_t>{3});
  found.clear();
  // Value 0 ends at 2, just short of the query. Value 4 is filed in the last cell, which the query
  // covers, yet lies far outside it.
  EXPECT_EQ(index.query(found, 3, 3, 99, 79), 3);
  EXPECT_EQ(values_of(found), (std::vector<int32_t>{1, 2, 5}));
  found.clear();
  // A query beyond the area is clamped to the last cell too. Value 5 is also filed there but ends
  // at x = 200, so the real coordinates decide.
  EXPECT_EQ(index.query(found, 550, 550, 560, 560), 1);
  EXPECT_EQ(values_of(found), std::vector<int32_t>{4});
  found.clear();
  EXPECT_EQ(index.query(found, 5, 5, 4, 9), 0);
}

TEST(SpatialIndexTest, QueriesReportEachOverlapOnceAndTouchingCounts) {
  SpatialIndex index;
  index.init(1000, 1000, 50);
  // Covers columns and rows 2 to 8, 49 cells, and must still be reported once.
  index.insert({1, 0}, 100, 100, 400, 400);
  index.insert({2, 0}, 400, 100, 500, 150);  // touches 1 along x = 400
  index.insert({3, 7}, 600, 600, 600, 600);  // a point
  std::vector<SpatialKey> found;
  index.query(found, 0, 0, 999, 999);
  EXPECT_EQ(values_of(found), (std::vector<int32_t>{1, 2, 3}));
  found.clear();
  index.query(found, 400, 400, 400, 400);
  EXPECT_EQ(values_of(found), std::vector<int32_t>{1});
  found.clear();
  // Starts one past the right edge of 1 and the bottom edge of 2 and ends one before the point 3,
  // so it misses all three by a single unit.
  index.query(found, 401, 151, 599, 599);
  EXPECT_TRUE(found.empty());
  found.clear();
  index.query(found, 600, 600, 700, 700);
  ASSERT_EQ(found.size(), 1u);
  // `values_of` drops the kind, so it is checked here on the key itself.
  EXPECT_EQ(found[0].kind, 7);
}

TEST(SpatialIndexTest, RemovedSlotsAreReused) {
  SpatialIndex index;
  index.init(100, 100, 10);
  const int32_t a = index.insert({1, 0}, 0, 0, 30, 30);
  const int32_t b = index.insert({2, 0}, 10, 10, 20, 20);
  index.insert({3, 0}, 50, 50, 60, 60);
  index.remove({2, 0}, 10, 10, 20, 20);
  EXPECT_EQ(index.size(), 2);
  // A freed slot counts no cells, and the next insert takes it again.
  EXPECT_EQ(index.cells_of(b), 0);
  std::vector<SpatialKey> found;
  index.query(found, 0, 0, 99, 99);
  EXPECT_EQ(values_of(found), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(index.insert({4, 0}, 70, 70, 80, 80), b);
  // With an inverted rectangle every entry holding the key goes.
  index.insert({1, 0}, 90, 90, 95, 95);
  index.remove({1, 0}, 1, 1, 0, 0);
  found.clear();
  index.query(found, 0, 0, 99, 99);
  EXPECT_EQ(values_of(found), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(index.cells_of(a), 0);
}

TEST(SpatialIndexTest, MovedEntriesLeaveNoTraceInTheirOldCells) {
  SpatialIndex index;
  index.init(100, 100, 10);
  index.insert({1, 0}, 0, 0, 5, 5);
  // Inserted second of three in cell (0, 0), so moving it must unlink an entry that has neighbours
  // on both sides.
  const int32_t slot = index.insert({2, 0}, 2, 2, 8, 8);
  index.insert({3, 0}, 1, 1, 4, 4);
  auto found_in = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    std::vector<SpatialKey> found;
    index.query(found, x1, y1, x2, y2);
    return values_of(found);
  };
  // Within its cell: still listed there, between the others.
  index.move({2, 0}, 2, 2, 8, 8, 6, 6, 9, 9);
  EXPECT_EQ(found_in(0, 0, 9, 9), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(found_in(0, 0, 5, 5), (std::vector<int32_t>{1, 3}));
  // To other cells, over more than four of them.
  index.move({2, 0}, 6, 6, 9, 9, 30, 30, 75, 45);
  // Columns 3 to 7 times rows 3 to 4.
  EXPECT_EQ(index.cells_of(slot), 10);
  EXPECT_TRUE(index.links_allocated(slot));
  EXPECT_EQ(found_in(0, 0, 9, 9), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(found_in(70, 40, 99, 99), std::vector<int32_t>{2});
  // Back into one cell, found through a wrong old rectangle (by the last slot with the key).
  index.move({2, 0}, 90, 90, 95, 95, 50, 50, 51, 51);
  EXPECT_EQ(index.cells_of(slot), 1);
  // Shrinking to one cell gives up the allocated links and returns to the inline ones.
  EXPECT_FALSE(index.links_allocated(slot));
  EXPECT_EQ(found_in(0, 0, 99, 99), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(found_in(30, 30, 49, 49), std::vector<int32_t>{});
  // With its former neighbours removed as well, the moved entry must still be found.
  index.remove({1, 0}, 0, 0, 5, 5);
  index.remove({3, 0}, 1, 1, 4, 4);
  EXPECT_EQ(found_in(0, 0, 99, 99), std::vector<int32_t>{2});
}

TEST(SpatialIndexTest, QueriesAgreeWithAPlainScan) {
  // The fixed seed repeats the same cases from run to run with a given standard library.
  std::mt19937 random(7);
  // Coordinates reach 100 beyond the area on either side, so clamped cells are exercised; a size
  // of 0 yields lines and points.
  std::uniform_int_distribution<int32_t> coord(-100, 1100), size(0, 300);
  SpatialIndex index;
  // 64 does not divide 1000 evenly: 15 full cells cover 960, and the rest needs a narrower last
  // one.
  index.init(1000, 1000, 64);
  struct Rect {
    int32_t x1, y1, x2, y2;
  };
  std::vector<Rect> rects;
  for (int i = 0; i < 300; ++i) {
    const int32_t x = coord(random), y = coord(random);
    rects.push_back({x, y, x + size(random), y + size(random)});
    index.insert({i, 0}, rects.back().x1, rects.back().y1, rects.back().x2, rects.back().y2);
  }
  for (int q = 0; q < 200; ++q) {
    const int32_t x = coord(random), y = coord(random);
    const Rect query{x, y, x + size(random), y + size(random)};
    std::vector<int32_t> expected;
    // Indices are visited in ascending order, so `expected` is already sorted like the result of
    // `values_of`.
    for (size_t i = 0; i < rects.size(); ++i) {
      const Rect& r = rects[i];
      // The comparisons include equality because touching edges count as overlap.
      if (r.x1 <= query.x2 && query.x1 <= r.x2 && r.y1 <= query.y2 && query.y1 <= r.y2)
        expected.push_back(int32_t(i));
    }
    std::vector<SpatialKey> found;
    index.query(found, query.x1, query.y1, query.x2, query.y2);
    EXPECT_EQ(values_of(found), expected) << q;
  }
}

TEST(SpatialIndexTest, ACellSizeOfZeroIsRefused) {
  SpatialIndex index;
  EXPECT_FALSE(index.init(100, 100, 0));
  EXPECT_FALSE(index.init(0, 100, 10));
  // After a refused `init` the index stays usable but empty: inserts return 0 and queries find
  // nothing.
  EXPECT_EQ(index.insert({1, 0}, 0, 0, 5, 5), 0);
  std::vector<SpatialKey> found;
  EXPECT_EQ(index.query(found, 0, 0, 5, 5), 0);
}

}  // namespace
