// The plane geometry of the walk-area code, at small and at far (130,000-unit) coordinates.
#include "physics/path_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(PathGeometryTest, SegmentCrossingsKeepTheirSign) {
  const SegmentCross c = segment_cross_int({0, 0}, {2, 0}, {1, -1}, {1, 1});
  EXPECT_EQ(c.d, 4);
  EXPECT_EQ(c.t, 2);
  EXPECT_EQ(c.s, 2);
  float d, t, s;
  EXPECT_TRUE(segments_intersect({0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, &d, &t, &s));
  EXPECT_FLOAT_EQ(t / d, 0.5f);
  EXPECT_FLOAT_EQ(s / d, 0.5f);
  EXPECT_FALSE(segments_intersect({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, &d, &t, &s));
  // Across a far walk area: the products pass 2^32 and must stay exact.
  const SegmentCross far = segment_cross_int({0, 0}, {130000, 130000}, {0, 130000}, {130000, 0});
  EXPECT_EQ(far.d, 2 * int64_t(130000) * 130000);
  EXPECT_EQ(far.t * 2, far.d);
  EXPECT_EQ(far.s * 2, far.d);
}

TEST(PathGeometryTest, RatiosCompareExactlyBeyondSixtyFourBits) {
  const int64_t big = int64_t(1) << 40;
  EXPECT_EQ(ratio_compare(big + 1, big * 3, 1, 3), 1);
  EXPECT_EQ(ratio_compare(big, big * 3, 1, 3), 0);
  EXPECT_EQ(ratio_compare(big - 1, big * 3, 1, 3), -1);
}

TEST(PathGeometryTest, DistancesToSegments) {
  struct Case {
    IntPair p, a, b;
    int64_t expected;
  } cases[] = {
      {{5, 5}, {0, 0}, {10, 0}, 25},   // beside the segment
      {{-3, 4}, {0, 0}, {10, 0}, 25},  // before its start
      {{13, 4}, {0, 0}, {10, 0}, 25},  // past its end
      {{8, 9}, {5, 5}, {5, 5}, 25},    // a zero-length segment: the distance to its point
      {{65000, 100000}, {0, 0}, {130000, 0}, int64_t(100000) * 100000},
      {{130000, 130000}, {0, 0}, {130000, 0}, int64_t(130000) * 130000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(segment_distance_sq_int(c.p, c.a, c.b), c.expected) << c.p.x << "," << c.p.y;
    EXPECT_FLOAT_EQ(point_segment_distance_sq(float(c.a.x), float(c.a.y), float(c.b.x), float(c.b.y),
                                              float(c.p.x), float(c.p.y)),
                    float(c.expected));
  }
  const int32_t lo[2] = {0, 0}, hi[2] = {10, 10};
  EXPECT_FLOAT_EQ(box_distance_sq(5, 5, lo, hi), 0);
  EXPECT_FLOAT_EQ(box_distance_sq(13, 14, lo, hi), 25);
}

TEST(PathGeometryTest, SegmentsThroughTrianglesAndAlongTheirEdges) {
  const IntPair t0{0, 0}, t1{10, 0}, t2{0, 10};
  struct Case {
    IntPair s0, s1;
    bool crosses;
  } cases[] = {
      {{-5, 2}, {15, 2}, true},   // straight through
      {{2, 2}, {3, 3}, true},     // wholly inside
      {{0, 0}, {10, 0}, false},   // one of its edges
      {{10, 0}, {0, 10}, false},  // the other way along the hypotenuse
      {{-5, 0}, {20, 0}, false},  // along an edge's line, past both ends
      {{0, 0}, {-5, -5}, false},  // from a corner outward
      {{0, 0}, {5, 5}, true},     // from a corner through the inside to the far edge
      {{20, 20}, {30, 30}, false}, {{6, 6}, {20, 20}, false},  // beyond the hypotenuse
  };
  for (const Case& c : cases) {
    EXPECT_EQ(triangle_crosses_segment(c.s0, c.s1, t0, t1, t2), c.crosses) << c.s0.x << "," << c.s0.y;
  }
  // At far coordinates the entry and exit fractions are compared exactly.
  EXPECT_TRUE(triangle_crosses_segment({-5, 2}, {130005, 2}, {0, 0}, {130000, 0}, {0, 130000}));
  EXPECT_FALSE(triangle_crosses_segment({130000, 0}, {0, 130000}, {0, 0}, {130000, 0}, {0, 130000}));
}

TEST(PathGeometryTest, IntPairs) {
  const IntPair a{130000, 3}, b{2, 130000};
  EXPECT_EQ(a.cross(b), int64_t(130000) * 130000 - 6);
  EXPECT_EQ(a.dot(b), int64_t(260000) + 390000);
  EXPECT_EQ(a.length_sq(), int64_t(130000) * 130000 + 9);
  const IntPair h = IntPair{7, -7}.scaled(0.5f);
  EXPECT_EQ(h.x, 3);
  EXPECT_EQ(h.y, -3);
  EXPECT_TRUE(IntPair({0, 0}).within({3, 4}, 5));
  EXPECT_FALSE(IntPair({0, 0}).within({3, 4}, 4));
}

}  // namespace
