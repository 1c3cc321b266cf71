// The walk-area queries: containment with clearance (block borders, visit stamps), floors,
// polygon lookups, move checks and segment exits, at and across polygon edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>

#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "tests/physics/walk_area_fixtures.h"

namespace {

using namespace walk_fixtures;

class PathSpaceQueryTest : public ::testing::Test {
 protected:
  void SetUp() override { physis_sys.create(); }
  void TearDown() override { physis_sys.destroy(); }
  // Attaches the walk area with a scene box whose border lies at local (x0, y0)..(x1, y1).
  void attach(PathSpace& space, float x0, float y0, float x1, float y1) {
    const float box[6] = {1000 + x0, 2000 + y0, -50, 1000 + x1, 2000 + y1, 50};
    physis_sys.attach_path_spaces(&space, &space, 1000, 2000, box);
  }
};

TEST_F(PathSpaceQueryTest, PointsOnEdgesAndCornersAreInside) {
  PathSpace space;
  read_image(space, squares_in_a_row(3, 100));
  struct Case {
    float x, y;
    int polygon;
    bool inside;
  } cases[] = {
      {50, 50, 1, true},        {0, 0, 1, true},     {100, 50, 1, true},     {100, 50, 2, true},
      {100, 100, 2, true},      {300, 100, 3, true}, {-0.01f, 50, 1, false}, {100.01f, 50, 1, false},
      {150, 100.01f, 2, false}, {301, 50, 3, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(space.polygon(c.polygon)->contains(c.x, c.y, 0, false), c.inside) << c.x << "," << c.y;
  }
  // Across a shared edge the lookup changes polygon; on the edge either side holds the point.
  EXPECT_EQ(space.polygon_at(99.5f, 50, 0), 1);
  EXPECT_EQ(space.polygon_at(100.5f, 50, 0), 2);
  EXPECT_NE(space.polygon_at(100, 50, 0), 0);
  EXPECT_EQ(space.polygon_at(150, -0.5f, 0), 0);
  // Blocked polygons are left out unless asked for.
  space.polygon(2)->state = PathPolygon::BLOCKED;
  EXPECT_EQ(space.polygon_at(150, 50, 0), 0);
  EXPECT_TRUE(space.polygon(2)->contains(150, 50, 0, true));
}

TEST_F(PathSpaceQueryTest, WallsOnTheBlockBorderDoNotLimitTheClearance) {
  // Three squares spanning (0, 0)..(300, 100); the point (50, 50) has the bottom, left and top
  // walls within 60 units and the open edge to square 2.
  struct Case {
    const char* what;
    bool attached;
    float x1, y1;  // the far corner of the block's border
    float radius;
    bool clear;
  } cases[] = {
      {"every wall on the border", true, 300, 100, 60, true},
      {"the top wall one unit inside the border", true, 300, 101, 60, false},
      {"the far wall inside the border, out of reach", true, 301, 100, 60, true},
      {"no walkable block", false, 300, 100, 60, false},
      {"no radius", false, 300, 100, 0, true},
      {"walls out of reach", false, 300, 100, 50, true},
  };
  for (const Case& c : cases) {
    physis_sys.create();
    PathSpace space;
    read_image(space, squares_in_a_row(3, 100));
    if (c.attached) attach(space, 0, 0, c.x1, c.y1);
    EXPECT_EQ(space.polygon(1)->contains(50, 50, c.radius, false), c.clear) << c.what;
  }
  // Clearance reaches across open edges into the neighbours' walls.
  PathSpace space;
  read_image(space, squares_in_a_row(3, 100));
  attach(space, 0, -1, 300, 101);
  EXPECT_TRUE(space.polygon(2)->contains(150, 50, 40, false));
  EXPECT_FALSE(space.polygon(2)->contains(110, 50, 60, false));  // square 1's top wall, via its edge
  space.polygon(1)->state = PathPolygon::BLOCKED;                // a blocked neighbour is a wall
  EXPECT_FALSE(space.polygon(2)->contains(105, 50, 10, false));
}

TEST_F(PathSpaceQueryTest, AStampFromAnEarlierCheckNeverPassesAsFresh) {
  // Squares 1 and 2 (0..200 x 0..100) and a lower square 3 (200..300 x 0..80) across square 2's
  // right edge; the block's border is the 0..300 x 0..100 box, so square 3's top wall counts.
  PfdImage image = squares_in_a_row(2, 100);
  image.points.push_back({300, 0, 0});
  image.points.push_back({300, 80, 0});
  image.points.push_back({200, 80, 0});
  image.polygons.push_back(polygon_of({5, 7, 8, 9}));
  image.links.push_back({2, 2, 3, 4});
  PathSpace space;
  read_image(space, image);
  attach(space, 0, 0, 300, 100);
  // The first check passes through square 3 and leaves its stamp there.
  EXPECT_TRUE(space.polygon(2)->contains(190, 30, 15, false));
  const uint64_t stamped = space.polygon(3)->visit;
  EXPECT_NE(stamped, 0u);
  // A new world (or the next step) goes on counting: the next check reaching square 3 examines it
  // again and finds its top wall, 22.4 units away.
  physis_sys.create();
  attach(space, 0, 0, 300, 100);
  EXPECT_FALSE(space.polygon(2)->contains(190, 60, 25, false));
  float wall_a[3], wall_b[3];
  EXPECT_FALSE(space.polygon(2)->check_move(150, 60, 205, 85, wall_a, wall_b, 25, false));
  EXPECT_EQ(wall_a[1], 80.0f);
  EXPECT_EQ(wall_b[1], 80.0f);
  EXPECT_GT(physis_sys.visit_counter, stamped);
}

TEST_F(PathSpaceQueryTest, FloorsWithinSixteenOfTheHeight) {
  PfdImage image = squares_in_a_row(1, 100, 0, 0, 100);
  PathSpace space;
  read_image(space, image);
  for (float z : {84.0f, 100.0f, 116.0f}) EXPECT_EQ(space.polygon_at_height(50, 50, z, 0), 1) << z;
  for (float z : {83.0f, 117.0f}) EXPECT_EQ(space.polygon_at_height(50, 50, z, 0), 0) << z;
  EXPECT_FLOAT_EQ(space.polygon_height(1, 50, 50), 100);
  EXPECT_FLOAT_EQ(space.polygon_height(2, 50, 50), 0);
}

TEST_F(PathSpaceQueryTest, FloorsAboveAndBelow) {
  // A ground square, a bridge 50 above it and a second ground square at the same height.
  PfdImage image = squares_in_a_row(1, 100);
  PfdImage bridge = squares_in_a_row(1, 100, 0, 0, 50);
  for (auto p : bridge.points) image.points.push_back(p);
  image.polygons.push_back(polygon_of({5, 7, 8, 6}));
  image.polygons.push_back(polygon_of({1, 3, 4, 2}));
  PathSpace space;
  read_image(space, image);
  int above, below;
  float above_h = -1, below_h = -1;
  space.floor_at(50, 50, 20, 0, &above, &above_h, &below, &below_h, false);
  EXPECT_EQ(above, 2);
  EXPECT_FLOAT_EQ(above_h, 50);
  // Two floors at the same height: the first tried (the last collected) stays.
  EXPECT_TRUE(below == 1 || below == 3);
  const int first_below = below;
  space.floor_at(50, 50, 0, 0, &above, &above_h, &below, &below_h, false);
  EXPECT_EQ(below, first_below);
  EXPECT_FLOAT_EQ(below_h, 0);
  space.floor_at(50, 50, 60, 0, &above, &above_h, &below, &below_h, false);
  EXPECT_EQ(above, 0);
  EXPECT_EQ(below, 2);
  space.floor_at(500, 50, 60, 0, &above, &above_h, &below, &below_h, false);
  EXPECT_EQ(above, 0);
  EXPECT_EQ(below, 0);
}

TEST_F(PathSpaceQueryTest, SegmentExits) {
  PathSpace space;
  read_image(space, squares_in_a_row(3, 100));
  struct Case {
    IntPair a, b;
    int result, neighbour;
    IntPair point;
  } cases[] = {
      {{150, 50}, {150, 60}, 0, 0, {}},           // ends inside
      {{150, 50}, {250, 50}, 1, 3, {200, 50}},    // leaves into square 3
      {{150, 50}, {150, 150}, 1, 0, {150, 100}},  // leaves through a wall
      {{150, 50}, {50, 50}, 1, 1, {100, 50}},     // leaves into square 1
      {{250, 50}, {350, 50}, 2, 0, {}},           // the square lies behind the start
      {{-50, 50}, {50, 50}, 2, 0, {}},            // the square lies beyond the end
      {{120, 20}, {220, 120}, 1, 0, {200, 100}},  // through the corner
  };
  for (const Case& c : cases) {
    int neighbour = -1;
    IntPair point{-1, -1};
    EXPECT_EQ(space.segment_exit(&neighbour, &point, 2, c.a, c.b), c.result) << c.a.x << "," << c.a.y;
    if (c.result == 1) {
      EXPECT_EQ(point.x, c.point.x);
      EXPECT_EQ(point.y, c.point.y);
      if (c.neighbour != 0) {
        EXPECT_EQ(neighbour, c.neighbour);
      }
    }
  }
  int neighbour;
  FloatPoint exit;
  EXPECT_EQ(space.segment_exit_3d(&neighbour, &exit, 2, {150, 50, 0}, {250, 50, 10}), 1);
  EXPECT_FLOAT_EQ(exit.x, 200);
  EXPECT_FLOAT_EQ(exit.z, 5);
  EXPECT_EQ(neighbour, 3);
}

TEST_F(PathSpaceQueryTest, NearestPolygonsAndStepSearches) {
  PathSpace space;
  read_image(space, squares_in_a_row(3, 100));
  EXPECT_EQ(space.nearest_polygon(350, 50), 3);
  EXPECT_EQ(space.nearest_polygon(-20, 60), 1);
  EXPECT_EQ(space.nearest_polygon(150, 10), 2);
  EXPECT_EQ(space.nearest_polygon_within(350, 50, 100), 0);
  EXPECT_EQ(space.nearest_polygon_within(350, 50, 2500), 3);
  // Far off, past a squared distance of 2^31 and up to the ends of the coordinate range.
  struct Far {
    int32_t x, y;
    int polygon;
  } far[] = {{150, 60000, 2}, {250, -200000, 3},         {400000, 50, 3},
             {-300000, 0, 1}, {INT32_MIN, INT32_MAX, 1}, {INT32_MAX, 10, 3}};
  for (const Far& f : far) EXPECT_EQ(space.nearest_polygon(f.x, f.y), f.polygon) << f.x << "," << f.y;
  int found = 0;
  EXPECT_EQ(space.find_within_steps(&found, 1, {250, 50, 0}, 0, 0, 1), 0);
  EXPECT_EQ(space.find_within_steps(&found, 1, {250, 50, 0}, 0, 0, 2), 1);
  EXPECT_EQ(found, 3);
  int nearest = 0;
  float best = 1e10f;
  space.nearest_edge_within_steps(&nearest, 1, 290, 50, 0, 2, &best);
  EXPECT_EQ(nearest, 3);
  EXPECT_FLOAT_EQ(best, 100);
  PathSpace empty;
  EXPECT_EQ(empty.nearest_polygon(0, 0), 0);
}

// The exact squared distance from a point to a polygon's edges, over every edge.
int64_t exact_distance_sq(const PathPolygon& polygon, int64_t x, int64_t y) {
  __int128 best = -1;
  const int count = polygon.vertex_count();
  for (int e = 0; e < count; ++e) {
    const PathPoint* a = polygon.vertices[size_t(e)];
    const PathPoint* b = polygon.vertices[size_t((e + 1) % count)];
    const __int128 ux = b->x - a->x, uy = b->y - a->y, wx = x - a->x, wy = y - a->y;
    const __int128 h = wx * ux + wy * uy, len = ux * ux + uy * uy;
    __int128 d;
    if (h <= 0)
      d = wx * wx + wy * wy;
    else if (h >= len)
      d = (wx - ux) * (wx - ux) + (wy - uy) * (wy - uy);
    else
      d = (wx * uy - wy * ux) * (wx * uy - wy * ux) / len;
    if (best < 0 || d < best) best = d;
  }
  return int64_t(best);
}

// On a lattice of slanted triangles, points inside, near and far off: the nearest polygon is at the
// least distance of all polygons.
TEST_F(PathSpaceQueryTest, TheNearestPolygonIsAtTheLeastDistanceOfAll) {
  PfdImage image;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> jitter(-40, 40);
  constexpr int N = 12, STEP = 300;
  for (int j = 0; j <= N; ++j)
    for (int i = 0; i <= N; ++i) image.points.push_back({i * STEP + jitter(rng), j * STEP + jitter(rng), 0});
  const auto at = [](int i, int j) { return uint32_t(j * (N + 1) + i + 1); };
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) {
      image.polygons.push_back(polygon_of({at(i, j), at(i + 1, j), at(i + 1, j + 1)}));
      image.polygons.push_back(polygon_of({at(i, j), at(i + 1, j + 1), at(i, j + 1)}));
    }
  PathSpace space;
  read_image(space, image);
  const struct Range {
    int32_t low, high;
  } ranges[] = {{-200, N * STEP + 200}, {-20000, 20000}, {-3000000, 3000000}, {-40000000, 40000000}};
  for (const Range& r : ranges) {
    std::uniform_int_distribution<int32_t> coordinate(r.low, r.high);
    for (int k = 0; k < 300; ++k) {
      const int32_t x = coordinate(rng), y = coordinate(rng);
      int64_t least = INT64_MAX;
      for (int n = 1; n <= space.polygon_count(); ++n)
        least = std::min(least, exact_distance_sq(*space.polygon(n), x, y));
      const int found = space.nearest_polygon(x, y);
      ASSERT_NE(found, 0);
      EXPECT_EQ(exact_distance_sq(*space.polygon(found), x, y), least) << x << "," << y;
    }
  }
}

TEST_F(PathSpaceQueryTest, MovesStopAtWallsAndSlideAlongThem) {
  PathSpace space;
  read_image(space, squares_in_a_row(3, 100));
  float a[3] = {}, b[3] = {};
  PathPolygon& mid = *space.polygon(2);
  EXPECT_TRUE(mid.check_move(150, 50, 150, 60, a, b, 10, false));
  // Across the open edge into square 3.
  EXPECT_TRUE(mid.check_move(150, 50, 195, 50, a, b, 10, false));
  // Toward the top wall: the wall line is that edge.
  EXPECT_FALSE(mid.check_move(150, 50, 150, 95, a, b, 10, false));
  EXPECT_EQ(a[0], 200.0f);
  EXPECT_EQ(a[1], 100.0f);
  EXPECT_EQ(b[0], 100.0f);
  EXPECT_EQ(b[1], 100.0f);
  // Past a wall's end: the tangent at the nearer corner.
  PathPolygon& last = *space.polygon(3);
  EXPECT_FALSE(last.check_move(250, 50, 305, 105, a, b, 10, false));
  EXPECT_EQ(a[0], 305.0f);
  EXPECT_EQ(a[1], 105.0f);
  EXPECT_EQ(b[0], 300.0f);
  EXPECT_EQ(b[1], 110.0f);
  // Into square 3 toward its far wall: found through the neighbour, which crosses it.
  EXPECT_FALSE(mid.check_move(150, 50, 195, 95, a, b, 10, false));
}

TEST_F(PathSpaceQueryTest, PlaneFloorsAndNormals) {
  PfdImage image;
  image.points = {{0, 0, 0}, {100, 0, 50}, {0, 100, 0}, {10, 10, 7}, {20, 20, 9}, {30, 30, 11}};
  image.polygons.push_back(polygon_of({1, 2, 3}));
  image.polygons.push_back(polygon_of({4, 5, 6}));  // all on one line
  PathSpace space;
  read_image(space, image);
  const PathPolygon& slope = *space.polygon(1);
  EXPECT_FLOAT_EQ(slope.height_at(40, 20), 20);
  EXPECT_FLOAT_EQ(slope.height_at(0, 77), 0);
  float n[3];
  EXPECT_EQ(slope.normal_at(n, 10, 10), 1);
  const float len = std::sqrt(1.25f);
  EXPECT_NEAR(n[0], -0.5f / len, 1e-6f);
  EXPECT_NEAR(n[1], 0, 1e-6f);
  EXPECT_NEAR(n[2], 1 / len, 1e-6f);
  // Vertices in a line: the height runs along the first two.
  const PathPolygon& line = *space.polygon(2);
  EXPECT_FLOAT_EQ(line.height_at(20, 20), 9);
  EXPECT_FLOAT_EQ(line.height_at(0, 0), 5);
}

TEST_F(PathSpaceQueryTest, GridNormalsFollowTheSmoothSlopes) {
  PfdImage image = squares_in_a_row(1, 300);
  image.polygons[0].floor_kind = 0;
  image.has_grid = true;
  // Heights rise 10 per 100-unit cell along x.
  image.grid = build_data::PfdGrid{0, 0, 4, 4, 100, 100, {}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) image.grid.values.push_back(int16_t(10 * x));
  }
  PathSpace space;
  read_image(space, image);
  float n[3];
  space.polygon(1)->normal_at(n, 150, 150);
  const float alpha = std::atan(0.1f);
  EXPECT_NEAR(n[0], -std::sin(alpha), 1e-5f);
  EXPECT_NEAR(n[1], 0, 1e-5f);
  EXPECT_NEAR(n[2], std::cos(alpha), 1e-5f);
  EXPECT_FLOAT_EQ(space.polygon(1)->height_at(150, 150), 15);
}

TEST_F(PathSpaceQueryTest, FarCoordinatesKeepTheirPrecision) {
  // Squares 65,000 units wide reach x = 130,000: products of coordinate differences pass 2^32.
  PathSpace space;
  read_image(space, squares_in_a_row(2, 65000, 0, 0, 0));
  int neighbour;
  IntPair exit;
  EXPECT_EQ(space.segment_exit(&neighbour, &exit, 1, {1000, 1000}, {129000, 64000}), 1);
  EXPECT_EQ(neighbour, 2);
  EXPECT_EQ(exit.x, 65000);
  EXPECT_NEAR(exit.y, 1000 + 63000.0 * 64000 / 128000, 1);
  EXPECT_EQ(space.polygon_at(129999, 64999, 0), 2);
  EXPECT_EQ(space.nearest_polygon(131000, 30000), 2);
  // A point a hundredth of a unit outside a long slanted edge.
  PfdImage slanted;
  slanted.points = {{0, 0, 0}, {130000, 0, 0}, {0, 130000, 0}};
  slanted.polygons.push_back(polygon_of({1, 2, 3}));
  PathSpace tri;
  read_image(tri, slanted);
  EXPECT_TRUE(tri.polygon(1)->contains(65000.0f, 65000.0f, 0, false));
  EXPECT_FALSE(tri.polygon(1)->contains(65000.0f, 65000.0078125f, 0, false));
}

}  // namespace
