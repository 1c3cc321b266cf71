/*
 * Checks the side bits that points get from a box's bounds, the clipping of segments to those
 * bounds, and whether a polygon reaches a rectangle. The bounds are 0 to 10 on each axis and count
 * as inside. The 2D clipping cuts its ends in place, so that test reads the coordinates back.
 */
#include "physics/outcode_clip.h"

#include <gtest/gtest.h>

namespace {

// A point outside on two axes carries both bits. The layouts differ: the value 1 means above ymax
// in 2D but above zmax in 3D.
TEST(OutcodeTest, Codes) {
  EXPECT_EQ(outcode_2d(-1, 5, 0, 10, 0, 10), 8u);
  EXPECT_EQ(outcode_2d(11, -1, 0, 10, 0, 10), 4u | 2u);
  EXPECT_EQ(outcode_2d(10, 10, 0, 10, 0, 10), 0u);
  EXPECT_EQ(outcode_2d(5, 11, 0, 10, 0, 10), 1u);
  EXPECT_EQ(outcode_3d(5, 5, 10, 0, 10, 0, 10, 0, 10), 0u);
  EXPECT_EQ(outcode_3d(5, 5, 10.001f, 0, 10, 0, 10, 0, 10), 1u);
  EXPECT_EQ(outcode_3d(-1, 11, -1, 0, 10, 0, 10, 0, 10), 0x10u | 8u | 2u);
  EXPECT_EQ(outcode_3d(11, -1, 5, 0, 10, 0, 10, 0, 10), 0x20u | 4u);
}

TEST(OutcodeTest, SegmentClipping2d) {
  // On a bound: inside and unchanged.
  float x0 = 0, y0 = 2, x1 = 0, y1 = 8;
  EXPECT_TRUE(clip_segment_2d(x0, y0, x1, y1, 0, 10, 0, 10));
  EXPECT_EQ(x0, 0.0f);
  EXPECT_EQ(y1, 8.0f);
  // Passing outside the corner, ends on two different sides.
  x0 = -5, y0 = 8, x1 = 2, y1 = 15;
  // The end codes, 8 and 1, share no bit and cannot reject it alone; the line y = x + 13 is
  // already at 13 where x = 0.
  EXPECT_FALSE(clip_segment_2d(x0, y0, x1, y1, 0, 10, 0, 10));
  // From inside to far outside: cut where it leaves.
  x0 = 5, y0 = 5, x1 = 25, y1 = 5;
  EXPECT_TRUE(clip_segment_2d(x0, y0, x1, y1, 0, 10, 0, 10));
  EXPECT_EQ(x1, 10.0f);
  EXPECT_EQ(y1, 5.0f);
  EXPECT_EQ(x0, 5.0f);
}

TEST(OutcodeTest, SegmentClipping3d) {
  EXPECT_TRUE(clip_segment_3d(-5, 5, 5, 15, 5, 5, 0, 10, 0, 10, 0, 10));
  EXPECT_FALSE(clip_segment_3d(-5, 5, 15, 15, 5, 15, 0, 10, 0, 10, 0, 10));
  EXPECT_TRUE(clip_segment_3d(-5, -5, -5, 15, 15, 15, 0, 10, 0, 10, 0, 10));
  // Crossing near an edge of the box without entering it.
  EXPECT_FALSE(clip_segment_3d(5, 16, 5, 16, 5, 5, 0, 10, 0, 10, 0, 10));
  // Runs along x + y = 20 and touches the edge at (10, 10), which counts; the segment before it
  // runs along 21.
  EXPECT_TRUE(clip_segment_3d(5, 15, 5, 15, 5, 5, 0, 10, 0, 10, 0, 10));
}

TEST(OutcodeTest, PolygonAgainstRectangle) {
  struct Case {
    const char* name;
    std::vector<float> points;
    bool overlaps;
  };
  // The triangle and the sliver have x and y ranges that meet the rectangle's, so comparing ranges
  // alone would report a hit; their near sides lie on x + y = 20.5 and 21, past the corner's 20.
  const Case cases[] = {
      {"square holding the rectangle", {-5, -5, 15, -5, 15, 15, -5, 15}, true},
      {"triangle left of xmin", {-5, 0, -1, 5, -3, 9}, false},
      {"inside", {2, 2, 4, 2, 3, 4}, true},
      // Left of xmin to right of xmax: the y pass decides.
      {"band across, within y", {-5, 4, 15, 4, 15, 6, -5, 6}, true},
      {"band across, above", {-5, 14, 15, 12, 15, 16, -5, 16}, false},
      {"triangle beyond a corner, its ends above and right", {8, 12.5f, 12.5f, 8, 14, 14}, false},
      {"diamond touching a corner", {10, 5, 15, 10, 10, 15, 5, 10}, true},
      {"thin sliver crossing the corner region only", {9, 12, 12, 9, 13, 10, 10, 13}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(polygon_overlaps_rect(c.points.data(), int(c.points.size() / 2), 0, 10, 0, 10), c.overlaps);
  }
}

}  // namespace
