// The path search over walk areas: the order of the open list on ties and weights, narrow polygons
// at the radius boundary, closest approach for destinations that cannot be reached, and the
// smoothing (corners, bands, duplicates, and paths that stay on their portals).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "physics/waypoint_list.h"
#include "tests/physics/walk_area_fixtures.h"

namespace {

using namespace walk_fixtures;

class PathSearchTest : public ::testing::Test {
 protected:
  void SetUp() override { physis_sys.create(); }
  void TearDown() override { physis_sys.destroy(); }
};

// cols × rows squares of `side` units from the origin; cell (c, r) is polygon r × cols + c + 1 with
// edges 1 bottom, 2 right, 3 top, 4 left, linked to its neighbours both ways.
PfdImage grid(uint32_t cols, uint32_t rows, int32_t side) {
  PfdImage image;
  for (uint32_t j = 0; j <= rows; ++j) {
    for (uint32_t i = 0; i <= cols; ++i) image.points.push_back({int32_t(i) * side, int32_t(j) * side, 0});
  }
  auto point = [&](uint32_t i, uint32_t j) { return j * (cols + 1) + i + 1; };
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < cols; ++c) {
      image.polygons.push_back(
          polygon_of({point(c, r), point(c + 1, r), point(c + 1, r + 1), point(c, r + 1)}));
      const uint32_t p = r * cols + c + 1;
      if (c + 1 < cols) image.links.push_back({p, 2, p + 1, 4});
      if (r + 1 < rows) image.links.push_back({p, 3, p + cols, 1});
    }
  }
  return image;
}

struct Ends {
  int32_t ax, ay, bx, by;
};

// The portal ends of waypoints 1..size-1, from the start side.
std::vector<Ends> portals(const WaypointList& list) {
  std::vector<Ends> out;
  for (int i = 1; i < list.size(); ++i) {
    const Waypoint* w = list.point(i);
    out.push_back({w->ax, w->ay, w->bx, w->by});
  }
  return out;
}

std::string text(const std::vector<Ends>& ends) {
  std::string s;
  char line[80];
  for (const Ends& e : ends) {
    snprintf(line, sizeof line, "(%d,%d)-(%d,%d) ", e.ax, e.ay, e.bx, e.by);
    s += line;
  }
  return s;
}

bool operator==(const Ends& a, const Ends& b) {
  return a.ax == b.ax && a.ay == b.ay && a.bx == b.bx && a.by == b.by;
}

int find(PathSpace& space, WaypointList& list, float sx, float sy, float dx, float dy, float radius = 0,
         int limit = 1000, float lateral = 0, float spread = 0) {
  return space.find_path(sx, sy, 0, dx, dy, 0, list, radius, 0, limit, lateral, spread, 0.5f);
}

TEST_F(PathSearchTest, ReachesTheDestinationThroughThePortals) {
  PathSpace space;
  read_image(space, squares_in_a_row(3, 100));
  WaypointList list;
  // Within the start polygon: the start and the destination only.
  EXPECT_EQ(find(space, list, 20, 30, 80, 70), 1);
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list.point(0)->x, 20);
  EXPECT_EQ(list.point(1)->x, 80);
  EXPECT_EQ(list.point(2), nullptr);
  // Two portals crossed, the one next to the start first; a walker going +x has a on its left (+y).
  EXPECT_EQ(find(space, list, 50, 50, 250, 50), 1);
  ASSERT_EQ(list.size(), 3);
  const std::vector<Ends> expected = {{100, 100, 100, 0}, {200, 100, 200, 0}};
  EXPECT_EQ(portals(list), expected) << text(portals(list));
  for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(list.point(i)->y, 50) << i;
  EXPECT_EQ(list.destination()->x, 250);
  // A destination with a fraction is walked to truncated, and answers 0 though it was reached.
  EXPECT_EQ(find(space, list, 50, 50, 250.5f, 50), 0);
  EXPECT_EQ(list.destination()->x, 250);
  EXPECT_EQ(list.size(), 3);
  // Nothing to search in.
  PathSpace empty;
  EXPECT_EQ(find(empty, list, 0, 0, 10, 10), 0);
  EXPECT_EQ(list.size(), 0);
}

TEST_F(PathSearchTest, OnTiesTheLaterEntryIsExpandedFirst) {
  // A 2 x 2 grid and a destination beyond it along the diagonal: the right and the upper square
  // of the start are equally good; the upper one (edge 3, inserted later) goes first, so the
  // closest approach leads through it whatever the limit.
  PathSpace space;
  read_image(space, grid(2, 2, 100));
  WaypointList list;
  struct Case {
    int limit;
    std::vector<Ends> portals;
    int32_t dest_x, dest_y;
  } cases[] = {
      {0, {}, 100, 100},                                          // nothing expanded: the start square
      {1, {{0, 100, 100, 100}}, 100, 195},                        // the upper square, on its border
      {2, {{0, 100, 100, 100}, {100, 200, 100, 100}}, 200, 200},  // on through the upper square
      {100, {{0, 100, 100, 100}, {100, 200, 100, 100}}, 200, 200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find(space, list, 50, 50, 1000, 1000, 0, c.limit), 0) << c.limit;
    EXPECT_EQ(portals(list), c.portals) << c.limit << ": " << text(portals(list));
    EXPECT_EQ(list.destination()->x, c.dest_x) << c.limit;
    EXPECT_EQ(list.destination()->y, c.dest_y) << c.limit;
  }
}

TEST_F(PathSearchTest, HeavyPolygonsAreAvoidedBeforeDistanceCounts) {
  // Three squares in a row over three below: the straight way along the bottom row is the short
  // one; a weight-4 square in its middle sends the path round through the top row.
  PathSpace space;
  read_image(space, grid(3, 2, 100));
  WaypointList list;
  ASSERT_EQ(find(space, list, 50, 50, 250, 50), 1);
  EXPECT_EQ(list.size(), 3);
  space.polygon(2)->weight = 4;
  ASSERT_EQ(find(space, list, 50, 50, 250, 50), 1);
  const std::vector<Ends> expected = {
      {0, 100, 100, 100}, {100, 200, 100, 100}, {200, 200, 200, 100}, {300, 100, 200, 100}};
  EXPECT_EQ(portals(list), expected) << text(portals(list));
  // When every way is heavy, distance decides again.
  space.polygon(5)->weight = 4;
  ASSERT_EQ(find(space, list, 50, 50, 250, 50), 1);
  EXPECT_EQ(list.size(), 3);
}

TEST_F(PathSearchTest, AnImprovedEntryAsGoodAsTheHeadGoesFirstWhateverItsWeight) {
  // A 3 x 2 grid with its inner points moved and squares 3, 4 and 5 heavy, found by a search over
  // such grids: within 5 expansions a polygon of weight 4 is reached again more cheaply, and with a
  // priority at or below the head's it goes to the head of the open list though it is heavier, so
  // the closest approach leads up through the top row; ordered by weight it would lead along the
  // bottom row instead.
  PfdImage image = grid(3, 2, 100);
  const std::array<int32_t, 2> moved[] = {{0, 0},   {74, 0},   {212, 0},   {300, 0},
                                          {0, 62},  {138, 95}, {188, 137}, {300, 104},
                                          {0, 200}, {83, 200}, {213, 200}, {300, 200}};
  for (size_t i = 0; i < image.points.size(); ++i) image.points[i] = {moved[i][0], moved[i][1], 0};
  PathSpace space;
  read_image(space, image);
  for (int n : {3, 4, 5}) space.polygon(n)->weight = 4;
  WaypointList list;
  EXPECT_EQ(find(space, list, 50, 50, 475, 304, 0, 5), 0);
  const std::vector<Ends> expected = {{0, 62, 138, 95}, {83, 200, 138, 95}, {213, 200, 188, 137}};
  EXPECT_EQ(portals(list), expected) << text(portals(list));
  EXPECT_EQ(list.destination()->x, 300);
  EXPECT_EQ(list.destination()->y, 192);
}

TEST_F(PathSearchTest, TheSearchFindsTheCheapestWayBetweenCentroids) {
  // Against a plain shortest-path search over the same graph: on jittered 5 x 5 grids with some
  // squares blocked, the cost the search reaches the destination's polygon with is the least cost
  // of any way there (from the start point to the first centroid, then centroid to centroid), up
  // to the unit per step that the whole-number distances may lose.
  std::mt19937 random(31);
  for (int round = 0; round < 40; ++round) {
    PfdImage image = grid(5, 5, 100);
    for (size_t i = 0; i < image.points.size(); ++i) {
      const int32_t col = int32_t(i % 6), row = int32_t(i / 6);
      if (col > 0 && col < 5) image.points[i][0] += int32_t(random() % 61) - 30;
      if (row > 0 && row < 5) image.points[i][1] += int32_t(random() % 61) - 30;
    }
    PathSpace space;
    read_image(space, image);
    for (int n = 2; n < space.polygon_count(); ++n) {
      if (random() % 4 == 0) space.polygon(n)->state = PathPolygon::BLOCKED;
    }
    auto centre = [](const PathPolygon* p) {
      int64_t x = 0, y = 0;
      for (const PathPoint* v : p->vertices) x += v->x, y += v->y;
      return IntPair{int32_t(x / p->vertex_count()), int32_t(y / p->vertex_count())};
    };
    auto distance = [](IntPair a, IntPair b) { return int64_t(std::sqrt(double((a - b).length_sq()))); };
    const IntPair start = centre(space.polygon(1));
    const int last = space.polygon_count();
    const IntPair goal = centre(space.polygon(last));
    // Plain shortest paths from polygon 1.
    std::vector<int64_t> best(size_t(last) + 1, INT64_MAX);
    std::vector<char> done(size_t(last) + 1, 0);
    best[1] = 0;
    for (;;) {
      int u = 0;
      for (int n = 1; n <= last; ++n) {
        if (!done[size_t(n)] && best[size_t(n)] != INT64_MAX && (!u || best[size_t(n)] < best[size_t(u)]))
          u = n;
      }
      if (!u) break;
      done[size_t(u)] = 1;
      const PathPolygon* p = space.polygon(u);
      const IntPair from = u == 1 ? start : centre(p);
      for (int e = 1; e <= p->vertex_count(); ++e) {
        const PathPolygon* d = p->neighbour(e);
        if (!d || d->state == PathPolygon::BLOCKED) continue;
        best[size_t(d->index)] =
            std::min(best[size_t(d->index)], best[size_t(u)] + distance(from, centre(d)));
      }
    }
    WaypointList list;
    const int result = space.find_path(float(start.x), float(start.y), 0, float(goal.x), float(goal.y), 0,
                                       list, 0, 1, 1000, 0, 0, 0.5f);
    if (best[size_t(last)] == INT64_MAX) {
      EXPECT_EQ(result, 0) << round;
      continue;
    }
    ASSERT_EQ(result, 1) << round;
    const int64_t found = space.polygon(last)->search.g;
    EXPECT_GE(found, best[size_t(last)]) << round;
    EXPECT_LE(found, best[size_t(last)] + int64_t(list.size())) << round;
  }
}

TEST_F(PathSearchTest, StepCostsAreWholeRootsAtEveryDistance) {
  // Square A (0..1000) and a parallelogram B across A's right edge whose centre lies (dx, dy) from
  // the start (500, 500): B's cost is the floor of the root of dx² + dy², along an axis, around
  // 2^44 (where the single-precision root stops being close enough) and beyond.
  auto exact_root = [](int64_t n) {
    int64_t r = int64_t(std::sqrt(double(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    return r;
  };
  std::vector<std::array<int32_t, 2>> deltas = {
      {600, 0},           {4194304, 0},       {4194303, 1},        {4194304, 1},      {2965820, 2965821},
      {2965821, 2965821}, {2965819, 2965820}, {3000000, -4000000}, {45000000, 12345}, {1234567, -7654321}};
  std::mt19937 random(44);
  std::uniform_int_distribution<int32_t> far{501, 30000000}, side{-30000000, 30000000};
  for (int i = 0; i < 200; ++i) deltas.push_back({far(random), side(random)});
  for (const auto& [dx, dy] : deltas) {
    const int32_t x = 2 * dx, y = 2 * dy;  // B's far edge: its centre is then (500 + dx, 500 + dy)
    PfdImage image;
    image.points = {{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}, {x, y, 0}, {x, y + 1000, 0}};
    image.polygons = {polygon_of({1, 2, 3, 4}), polygon_of({2, 5, 6, 3})};
    image.links.push_back({1, 2, 2, 4});
    PathSpace space;
    read_image(space, image);
    WaypointList list;
    const float cx = float(500 + dx), cy = float(500 + dy);
    ASSERT_EQ(space.find_path(500, 500, 0, cx, cy, 0, list, 0, 1, 10, 0, 0, 0.5f), 1) << dx << ", " << dy;
    EXPECT_EQ(space.polygon(2)->search.g, exact_root(int64_t(dx) * dx + int64_t(dy) * dy))
        << dx << ", " << dy;
  }
}

TEST_F(PathSearchTest, NarrowPolygonsCloseAtRadius200) {
  // Three wide squares; the middle one is marked narrow.
  PathSpace space;
  read_image(space, squares_in_a_row(3, 1000));
  space.polygon(2)->state = PathPolygon::NARROW;
  WaypointList list;
  struct Case {
    float radius;
    int result;
    float dest_x;
  } cases[] = {{0, 1, 2500}, {199.9f, 1, 2500}, {200, 0, 1000}, {250, 0, 1000}};
  for (const Case& c : cases) {
    EXPECT_EQ(find(space, list, 500, 500, 2500, 500, c.radius), c.result) << c.radius;
    EXPECT_EQ(list.destination()->x, c.dest_x) << c.radius;
    EXPECT_EQ(list.destination()->y, 500) << c.radius;
  }
}

TEST_F(PathSearchTest, UnreachableDestinationsGiveTheClosestApproach) {
  // Four squares in a row and a fifth one apart; the destination's square is blocked, apart, or
  // there is no square at all. The path ends on the border of the square nearest to it.
  struct Case {
    const char* what;
    float dest_x, dest_y;
    bool block_last;
    int32_t end_x, end_y;
    size_t portals;
  } cases[] = {
      {"blocked square", 350, 50, true, 300, 50, 2},
      {"island", 1050, 50, false, 400, 50, 3},
      {"outside", 800, 150, false, 400, 61, 3},
      {"behind the start", -500, 50, false, 0, 50, 0},
  };
  for (const Case& c : cases) {
    PfdImage image = squares_in_a_row(4, 100);
    const uint32_t first = uint32_t(image.points.size()) + 1;
    for (const IntPair& p : {IntPair{1000, 0}, IntPair{1100, 0}, IntPair{1100, 100}, IntPair{1000, 100}})
      image.points.push_back({p.x, p.y, 0});
    image.polygons.push_back(polygon_of({first, first + 1, first + 2, first + 3}));
    PathSpace space;
    read_image(space, image);
    if (c.block_last) {
      space.polygon(4)->state = PathPolygon::BLOCKED;
      space.mark_groups();
    }
    WaypointList list;
    EXPECT_EQ(find(space, list, 50, 50, c.dest_x, c.dest_y), 0) << c.what;
    EXPECT_EQ(list.destination()->x, c.end_x) << c.what;
    EXPECT_EQ(list.destination()->y, c.end_y) << c.what;
    EXPECT_EQ(portals(list).size(), c.portals) << c.what;
  }
}

TEST_F(PathSearchTest, SmoothingHugsTheInnerCornerAtTheRadius) {
  // Round the corner of an L of three squares (a 2 x 2 grid with its upper left square blocked):
  // right, then up. The straight line would cut the corner at (100, 100); the walker keeps 10
  // units from it on both portals.
  PathSpace space;
  read_image(space, grid(2, 2, 100));
  space.polygon(3)->state = PathPolygon::BLOCKED;
  WaypointList list;
  ASSERT_EQ(space.find_path(20, 20, 0, 120, 180, 0, list, 10, 1, 100, 0, 0, 0.5f), 1);
  ASSERT_EQ(list.size(), 3);
  EXPECT_NEAR(list.point(1)->x, 100, 1e-3);
  EXPECT_NEAR(list.point(1)->y, 90, 1e-3);
  EXPECT_NEAR(list.point(2)->x, 110, 1e-3);
  EXPECT_NEAR(list.point(2)->y, 100, 1e-3);
  // Without clearance, and the corner out of the way, the path goes straight.
  ASSERT_EQ(space.find_path(20, 20, 0, 180, 120, 0, list, 0, 1, 100, 0, 0, 0.5f), 1);
  for (int i = 1; i < list.size(); ++i)
    EXPECT_NEAR(list.point(i)->y - 20, (list.point(i)->x - 20) * 100 / 160, 1e-3) << i;
}

TEST_F(PathSearchTest, GroupWalkersKeepToTheirBand) {
  // A long straight corridor: waypoints that do not yet see the destination keep the walker's
  // place in the band. The walker starts on its own line; a is on the left (+y).
  struct Case {
    int32_t side;
    float spread, lateral, y;
  } cases[] = {
      {1000, 100, 0, 500},   // wide: the middle of the band
      {1000, 100, 50, 625},  // +spread/2: the band's left edge, 1.25 × spread from the middle
      {1000, 100, -50, 375}, {100, 100, 25, 75},  // narrower than 2.5 × spread: a quarter of the way from a
      {100, 100, -25, 25},   {100, 100, 0, 50},  {100, 100, 80, 100},  // clamped to the portal's end
  };
  for (const Case& c : cases) {
    PathSpace space;
    read_image(space, squares_in_a_row(14, c.side));
    WaypointList list;
    const float dest_x = 13.5f * float(c.side);
    ASSERT_EQ(find(space, list, float(c.side) / 2, c.y, dest_x, c.y, 0, 1000, c.lateral, c.spread), 1);
    ASSERT_EQ(list.size(), 14);
    for (int i = 1; i <= list.size() - 9; ++i)
      EXPECT_NEAR(list.point(i)->y, c.y, 1e-2) << c.side << " " << c.lateral << " waypoint " << i;
  }
}

TEST_F(PathSearchTest, DuplicateWaypointsAreDropped) {
  // Point portals are not smoothed; the first waypoint sits on the start and the last on the
  // destination, each within half a unit.
  WaypointList list;
  list.init(0, 0, 0, 10, 0, 0);
  list.add_point(10, 1, 0, 10, 1, 0);  // waypoint 3, moved next to the destination below
  list.add_point(5, 5, 0, 5, 5, 0);
  list.add_point(0, 0, 0, 0, 0, 0);  // waypoint 1, moved next to the start below
  list.point(3)->x = 9.7f;
  list.point(3)->y = 0.2f;
  list.point(1)->x = 0.3f;
  PathSpace::smooth_path(list, 0, 0, 0, 0.5f);
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list.point(1)->x, 5);
  EXPECT_EQ(list.point(2)->x, 10);
}

// A meadow with a grove of square trunks, built by the walk-area builder.
void build_meadow(PathSpace& space) {
  auto loop = [&](std::initializer_list<IntPair> corners) {
    const int first = space.point_count() + 1;
    for (const IntPair& c : corners) space.add_point(c.x, c.y, 0);
    const int n = int(corners.size());
    for (int i = 0; i < n; ++i) space.add_source_line(first + i, first + (i + 1) % n);
  };
  loop({{0, 0}, {6000, 0}, {6400, 3000}, {6000, 6000}, {0, 6000}});
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 5; ++col) {
      const int32_t x = 600 + col * 1100 + (row * 37 % 5) * 40, y = 600 + row * 1100 + (col * 53 % 7) * 30;
      const int32_t w = 200 + (row + col) % 3 * 150;
      loop({{x, y}, {x, y + w}, {x + w, y + w}, {x + w, y}});
    }
  }
  ASSERT_EQ(space.triangulate(false, nullptr, nullptr), 1);
  space.merge_polygons(false);
  space.mark_groups();
}

TEST_F(PathSearchTest, SmoothedPathsStayOnTheirPortals) {
  // Random queries between polygon centroids: every waypoint lies on its portal and at least the
  // radius from both ends where the portal is long enough, so each leg stays inside the polygon
  // between two portals (polygons are convex) and clear of the corners.
  PathSpace space;
  build_meadow(space);
  ASSERT_GT(space.polygon_count(), 40);
  std::mt19937 random(4711);
  std::uniform_int_distribution<int> pick(1, space.polygon_count());
  const float radii[] = {0, 30, 120};
  const float spreads[] = {0, 80};
  int reached = 0;
  for (int q = 0; q < 300; ++q) {
    const PathPolygon* a = space.polygon(pick(random));
    const PathPolygon* b = space.polygon(pick(random));
    auto centre = [](const PathPolygon* p, float* x, float* y) {
      double sx = 0, sy = 0;
      for (const PathPoint* v : p->vertices) sx += v->x, sy += v->y;
      *x = float(int32_t(sx / p->vertex_count()));
      *y = float(int32_t(sy / p->vertex_count()));
    };
    float sx, sy, dx, dy;
    centre(a, &sx, &sy);
    centre(b, &dx, &dy);
    const float radius = radii[q % 3], spread = spreads[q % 2];
    WaypointList list;
    const int result =
        space.find_path(sx, sy, 0, dx, dy, 0, list, radius, a->index, 5000, 0.3f * spread, spread, 0.5f);
    reached += result;
    if (a->group == b->group && radius < 200) {
      EXPECT_EQ(result, 1) << q;
    }
    for (int i = 1; i < list.size(); ++i) {
      const Waypoint& w = *list.point(i);
      const double ux = double(w.bx) - w.ax, uy = double(w.by) - w.ay;
      const double len = std::sqrt(ux * ux + uy * uy);
      const double along = ((w.x - w.ax) * ux + (w.y - w.ay) * uy) / len;
      const double off = std::fabs((w.x - w.ax) * uy - (w.y - w.ay) * ux) / len;
      EXPECT_LT(off, 0.05) << "query " << q << " waypoint " << i;
      EXPECT_GE(along, -0.05) << "query " << q << " waypoint " << i;
      EXPECT_LE(along, len + 0.05) << "query " << q << " waypoint " << i;
      if (len > 2 * radius) {
        EXPECT_GE(along, radius - 0.05) << "query " << q << " waypoint " << i;
        EXPECT_LE(along, len - radius + 0.05) << "query " << q << " waypoint " << i;
      }
    }
  }
  EXPECT_GT(reached, 200);
}

}  // namespace
