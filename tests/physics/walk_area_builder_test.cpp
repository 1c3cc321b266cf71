// The walk-area builder: triangles from loops of lines, their links, the merge into convex
// polygons, its refusals, and the file the sample-data builder writes from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "physics/path_space.h"
#include "physics/waypoint_list.h"
#include "tests/physics/walk_area_fixtures.h"
#include "tests/support/test_support.h"
#include "tools/build_data/builder.h"

namespace {

using namespace walk_fixtures;

// Collects what triangulate reports, progress and refusals apart. Both functions it hands out
// capture this, so the object must stay where it is and outlive the call they are passed to.
struct Messages {
  std::vector<std::string> log, warnings;
  WalkAreaLog log_fn() {
    return [this](const std::string& s) { log.push_back(s); };
  }
  WalkAreaLog warn_fn() {
    return [this](const std::string& s) { warnings.push_back(s); };
  }
};

// Adds a closed loop through the points, in order.
void add_loop(PathSpace& space, const std::vector<IntPair>& corners, int32_t z = 0) {
  // Points are numbered from 1, so the loop's first number has to be taken before its points go
  // in.
  const int first = space.point_count() + 1;
  for (const IntPair& c : corners) space.add_point(c.x, c.y, z);
  const int n = int(corners.size());
  for (int i = 0; i < n; ++i) space.add_source_line(first + i, first + (i + 1) % n);
}

// Keeps the stored order and drops the height, so two lists agree only if they also start at the
// same corner.
std::vector<IntPair> corners_of(const PathPolygon& p) {
  std::vector<IntPair> out;
  for (const PathPoint* v : p.vertices) out.push_back(v->xy());
  return out;
}

// Shoelace sum over the sides, positive for counter-clockwise corners. The triangle (0,10), (0,0),
// (10,0) gives 0 + 0 + 100, halved to 50.
double area_of(const PathPolygon& p) {
  double twice = 0;
  const int n = p.vertex_count();
  for (int i = 0; i < n; ++i)
    twice += double(IntPair(p.vertices[size_t(i)]->xy()).cross(p.vertices[size_t((i + 1) % n)]->xy()));
  return twice / 2;
}

// Every link is mutual, joins the same two points the other way round, every polygon is
// strictly convex and counter-clockwise, and its kept centre (the path search's) is the integer
// average of its vertices as they are now.
void expect_sound(const PathSpace& space) {
  for (int i = 1; i <= space.polygon_count(); ++i) {
    const PathPolygon& p = *space.polygon(i);
    EXPECT_EQ(p.index, i);
    const int n = p.vertex_count();
    int64_t sum[3] = {};
    // Summed in 64 bits so that far coordinates cannot overflow before the division.
    for (const PathPoint* v : p.vertices) sum[0] += v->x, sum[1] += v->y, sum[2] += v->z;
    // A polygon without vertices must have centre 0, which also keeps the division away from n =
    // 0. Integer division drops the fraction toward zero.
    for (int a = 0; a < 3; ++a)
      EXPECT_EQ(p.centre[a], n ? int32_t(sum[a] / n) : 0) << "polygon " << i << " axis " << a;
    for (int e = 1; e <= n; ++e) {
      // Vertices and edges count from 1, and edge e runs from vertex e to the next. With n = 4 and
      // e = 4 this takes vertices 4, 1 and 2.
      const PathPoint *a = p.vertex(e), *b = p.vertex(e % n + 1), *c = p.vertex((e + 1) % n + 1);
      // Strictly greater than 0: a straight corner, with cross product 0, fails as well as a
      // reflex one.
      EXPECT_GT((b->xy() - a->xy()).cross(c->xy() - b->xy()), 0) << "polygon " << i << " corner " << e;
      const PathPolygon* q = p.neighbour(e);
      // An edge without a neighbour is a wall and has nothing to check on the far side.
      if (!q) continue;
      // edge_to answers 0 when q has no edge back to p. The ASSERT below leaves this helper but
      // not the calling test, which goes on with its own checks.
      const int back = q->edge_to(&p);
      ASSERT_NE(back, 0) << "polygon " << i << " edge " << e;
      // Two counter-clockwise neighbours run along their common side in opposite directions, so
      // q's edge starts at b and ends at a. Pointers are compared: equal coordinates held in two
      // separate points would fail.
      EXPECT_EQ(q->vertex(back), b);
      EXPECT_EQ(q->vertex(back % q->vertex_count() + 1), a);
    }
  }
}

// Compares position by position. The same polygon listed from another starting corner counts as
// different, so the tests also pin where the builder starts.
bool same_corners(const std::vector<IntPair>& got, const std::vector<IntPair>& want) {
  if (got.size() != want.size()) return false;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i].x != want[i].x || got[i].y != want[i].y) return false;
  }
  return true;
}

// Pins the exact triangles, corner order, links and log of the smallest useful area, then the
// merge. A change in the order the builder tries points shows up here first.
TEST(WalkAreaBuilderTest, ASquareBecomesTwoLinkedTrianglesThenOnePolygon) {
  PathSpace space;
  add_loop(space, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  Messages m;
  ASSERT_EQ(space.triangulate(false, m.log_fn(), m.warn_fn()), 1);
  ASSERT_EQ(space.polygon_count(), 2);
  EXPECT_TRUE(same_corners(corners_of(*space.polygon(1)), {{0, 10}, {0, 0}, {10, 0}}));
  EXPECT_TRUE(same_corners(corners_of(*space.polygon(2)), {{0, 10}, {10, 0}, {10, 10}}));
  // Edge 3 of the first triangle runs (10,0) to (0,10), and edge 1 of the second runs the same
  // diagonal back.
  EXPECT_EQ(space.polygon(1)->neighbour(3), space.polygon(2));
  EXPECT_EQ(space.polygon(2)->neighbour(1), space.polygon(1));
  EXPECT_EQ(space.polygon(1)->weight, 1);
  expect_sound(space);
  // front and back need a filled list, so an empty log has to end the test here.
  ASSERT_FALSE(m.log.empty());
  EXPECT_EQ(m.log.front(), "Source path line : (0,0)-(10,0)");
  EXPECT_EQ(m.log.back(), "Normal finish, 4 points, 4 path lines, result in 2 triangles");
  EXPECT_TRUE(m.warnings.empty());

  // The merge answers nonzero when it joined something. The second triangle's far corner (10,10)
  // goes in between (10,0) and (0,10), and the result keeps the first triangle's starting corner
  // and its number. The second call below finds nothing left and answers 0.
  EXPECT_EQ(space.merge_polygons(false), 1);
  ASSERT_EQ(space.polygon_count(), 1);
  EXPECT_TRUE(same_corners(corners_of(*space.polygon(1)), {{0, 10}, {0, 0}, {10, 0}, {10, 10}}));
  EXPECT_EQ(space.polygon(1)->index, 1);
  EXPECT_EQ(space.merge_polygons(false), 0);
}

// Checks holes by area, by triangle count, by point lookup and by walls, before and after merging,
// so that a filled hole or a lost triangle shows in at least one of them.
TEST(WalkAreaBuilderTest, HolesStayOutOfTheArea) {
  // A 100 x 100 square with a 20 x 20 hole (clockwise) and a triangular hole.
  PathSpace space;
  add_loop(space, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  add_loop(space, {{40, 40}, {40, 60}, {60, 60}, {60, 40}});
  add_loop(space, {{10, 70}, {20, 90}, {30, 70}});
  ASSERT_EQ(space.triangulate(false, nullptr, nullptr), 1);
  // 10,000 - 400 - 200 = 9,400: the triangular hole has a base of 20 and a height of 20.
  const double expected_area = 100.0 * 100 - 20 * 20 - 20 * 20 / 2.0;
  double area = 0;
  for (int i = 1; i <= space.polygon_count(); ++i) area += area_of(*space.polygon(i));
  EXPECT_DOUBLE_EQ(area, expected_area);
  expect_sound(space);
  const int triangles = space.polygon_count();
  // Euler: 11 points around 3 loops (two of them holes) make 11 + 2 x 2 - 2 = 13 triangles.
  EXPECT_EQ(triangles, 13);

  // Merging may lower the number of polygons but must leave the covered area and the soundness of
  // the links as they were.
  space.merge_polygons(false);
  EXPECT_LT(space.polygon_count(), triangles);
  area = 0;
  for (int i = 1; i <= space.polygon_count(); ++i) area += area_of(*space.polygon(i));
  EXPECT_DOUBLE_EQ(area, expected_area);
  expect_sound(space);
  // polygon_at answers 0 where no polygon lies. (50,50) is inside the square hole, and (20,75)
  // inside the triangular one, which spans x 12.5 to 27.5 at that height.
  EXPECT_EQ(space.polygon_at(50, 50, 0), 0);
  EXPECT_EQ(space.polygon_at(20, 75, 0), 0);
  EXPECT_NE(space.polygon_at(5, 5, 0), 0);
  EXPECT_NE(space.polygon_at(70, 50, 0), 0);
  // Every wall lies on a loop; the hole's sides are walls.
  int walls = 0;
  // An edge without a neighbour is counted as a wall. The loops have 4 + 4 + 3 = 11 sides; more
  // would mean a missing link between polygons, fewer a link across a hole.
  for (int i = 1; i <= space.polygon_count(); ++i) {
    for (int e = 1; e <= space.polygon(i)->vertex_count(); ++e)
      walls += space.polygon(i)->neighbour(e) == nullptr;
  }
  EXPECT_EQ(walls, 11);
}

// Outlines go into the same triangulation as the source lines. Here one clockwise outline cuts a
// hole into a square made by add_loop, and incomplete or unknown outlines leave the result alone.
TEST(WalkAreaBuilderTest, OutlinesAreSmallLoopsOfTheirOwn) {
  PathSpace space;
  add_loop(space, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  // add_outline answers the number that outline_add_point takes, and outline_add_point answers 0
  // when it refuses a point.
  const int hole = space.add_outline();
  for (IntPair p : {IntPair{40, 40}, IntPair{40, 60}, IntPair{60, 60}, IntPair{60, 40}})
    EXPECT_NE(space.outline_add_point(hole, p.x, p.y, 0), 0);
  EXPECT_EQ(space.outline_add_point(hole, 50, 50, 0), 0);  // a fifth point is refused
  const int line = space.add_outline();
  space.outline_add_point(line, 5, 5, 0);
  space.outline_add_point(line, 8, 5, 0);  // two points: ignored
  // There is no outline 9, so the point is refused.
  EXPECT_EQ(space.outline_add_point(9, 0, 0, 0), 0);
  ASSERT_EQ(space.triangulate(false, nullptr, nullptr), 1);
  double area = 0;
  for (int i = 1; i <= space.polygon_count(); ++i) area += area_of(*space.polygon(i));
  // 9,600 shows that the four-point outline was cut out and that the refused fifth point and the
  // two-point outline changed nothing.
  EXPECT_DOUBLE_EQ(area, 100.0 * 100 - 20 * 20);
  expect_sound(space);
}

TEST(WalkAreaBuilderTest, FarCoordinatesTriangulateLikeNearOnes) {
  // The same area at scale 1 and at scale 1,300 (up to 130,000): products pass 2^32 at the large
  // scale, and the triangles must be the same ones.
  std::vector<PathPolygon*> small_p, large_p;
  PathSpace small, large;
  const std::vector<IntPair> outer = {{0, 0}, {60, 0}, {100, 30}, {90, 100}, {10, 90}};
  const std::vector<IntPair> hole = {{40, 40}, {40, 60}, {60, 50}};
  for (int scale : {1, 1300}) {
    // A reference, so that the loops are built in the spaces compared after this block rather than
    // in copies.
    PathSpace& s = scale == 1 ? small : large;
    std::vector<IntPair> o, h;
    for (IntPair p : outer) o.push_back({p.x * scale, p.y * scale});
    for (IntPair p : hole) h.push_back({p.x * scale, p.y * scale});
    add_loop(s, o);
    add_loop(s, h);
    ASSERT_EQ(s.triangulate(false, nullptr, nullptr), 1);
    s.merge_polygons(false);
  }
  // Equal counts first, then corner by corner: the polygons must also come in the same order and
  // start at the same corners, not merely cover the same shape. At scale 1,300 a coordinate of 100
  // becomes 130,000, whose square is about 1.69 x 10^10.
  ASSERT_EQ(small.polygon_count(), large.polygon_count());
  for (int i = 1; i <= small.polygon_count(); ++i) {
    const auto a = corners_of(*small.polygon(i)), b = corners_of(*large.polygon(i));
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].x * 1300, b[k].x);
      EXPECT_EQ(a[k].y * 1300, b[k].y);
    }
  }
  expect_sound(large);
}

// Each case builds one faulty space, and the refusal is expected as a return of 0, exactly one
// warning, and the same text as the last log entry.
TEST(WalkAreaBuilderTest, BadLoopsAreRefusedWithTheirMessage) {
  struct Case {
    const char* what;
    std::function<void(PathSpace&)> make;
    const char* message;
  } cases[] = {
      {"a clockwise loop",
       [](PathSpace& s) {
         // The corners run clockwise, which encloses no area to fill. The edge named is the loop's
         // closing line, from point 4 back to point 1.
         add_loop(s, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
       },
       "cannot form triangle on edge (10,0)-(0,0)"},
      {"a second line leaving a point",
       [](PathSpace& s) {
         add_loop(s, {{0, 0}, {10, 0}, {10, 10}});
         s.add_point(20, 20, 0);
         s.add_source_line(1, 4);
       },
       "point at (0,0) is linked more than once"},
      {"an open loop",
       [](PathSpace& s) {
         for (IntPair p : {IntPair{0, 0}, IntPair{10, 0}, IntPair{10, 10}}) s.add_point(p.x, p.y, 0);
         s.add_source_line(1, 2);
         s.add_source_line(2, 3);
       },
       "point at (0,0) is not linked to two other points"},
      {"two assist lines leaving a point",
       [](PathSpace& s) {
         // The square itself is sound. Both assist lines start at point 1, and a point may start
         // just one.
         add_loop(s, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
         s.add_assist_line(1, 3);
         s.add_assist_line(1, 2);
       },
       "point at (0,0) is linked more than one assist line"},
      {"every point at the origin",
       [](PathSpace& s) {
         // Three separate point numbers, so the lines are accepted when added; the refusal comes
         // later, because the points span no extent to divide into cells.
         for (int i = 0; i < 3; ++i) s.add_point(0, 0, 0);
         s.add_source_line(1, 2);
         s.add_source_line(2, 3);
         s.add_source_line(3, 1);
       },
       "cannot size the edge grid: cell size 0 over 1 x 1"},
  };
  for (const Case& c : cases) {
    PathSpace space;
    c.make(space);
    Messages m;
    EXPECT_EQ(space.triangulate(false, m.log_fn(), m.warn_fn()), 0) << c.what;
    ASSERT_EQ(m.warnings.size(), 1u) << c.what;
    EXPECT_EQ(m.warnings[0], c.message) << c.what;
    EXPECT_EQ(m.log.back(), c.message) << c.what;
  }
  // A line from a point to itself is refused when it is added.
  PathSpace space;
  space.add_point(0, 0, 0);
  // With one point in the space, 1-1 joins a point to itself and 1-2 names a point that does not
  // exist. Both answer 0 and add no line.
  EXPECT_EQ(space.add_source_line(1, 1), 0);
  EXPECT_EQ(space.add_source_line(1, 2), 0);
  Messages m;
  // An empty job counts as success: triangulate answers 1 and only logs that there was nothing to
  // do.
  EXPECT_EQ(space.triangulate(false, m.log_fn(), m.warn_fn()), 1);
  EXPECT_EQ(m.log.back(), "no point or no path line, finished");
}

TEST(WalkAreaBuilderTest, AssistLinesAreNotCrossed) {
  // A long thin square: without help its diagonal runs corner to corner; an assist line across the
  // other diagonal forces the triangles to use it instead.
  PathSpace plain, assisted;
  add_loop(plain, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  add_loop(assisted, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // Points 1 and 3 are (0,0) and (10,10), the diagonal that the plain square does not get.
  assisted.add_assist_line(1, 3);
  ASSERT_EQ(plain.triangulate(false, nullptr, nullptr), 1);
  ASSERT_EQ(assisted.triangulate(false, nullptr, nullptr), 1);
  // True when every polygon has both a and b among its corners. In a square cut into two triangles
  // that holds just for the ends of the shared diagonal, so one test settles which way the cut
  // runs.
  auto uses_diagonal = [](const PathSpace& s, IntPair a, IntPair b) {
    for (int i = 1; i <= s.polygon_count(); ++i) {
      const auto c = corners_of(*s.polygon(i));
      bool has_a = false, has_b = false;
      for (IntPair p : c) {
        has_a |= p.x == a.x && p.y == a.y;
        has_b |= p.x == b.x && p.y == b.y;
      }
      if (!(has_a && has_b)) return false;
    }
    return true;
  };
  EXPECT_TRUE(uses_diagonal(plain, {10, 0}, {0, 10}));
  EXPECT_TRUE(uses_diagonal(assisted, {0, 0}, {10, 10}));
  expect_sound(assisted);
}

// Builds the two triangles by hand instead of through triangulate, so that weight, floor kind and
// height can differ between them. The first has weight 1, floor kind 0 and lies flat at height 0.
TEST(WalkAreaBuilderTest, MergingKeepsOnlyConvexEqualNeighbours) {
  // Two triangles sharing the diagonal of a square, and variations that must not merge.
  struct Case {
    const char* what;
    // Decides the corner left at (10,0) after a merge. Coming from (0,0), a far corner (10,10)
    // gives a cross product of 100 and merges, (20,0) gives 0, and (25,-5) gives -50; the last two
    // are not strictly convex.
    IntPair fourth;      // the second triangle's far corner
    int16_t weight;      // the second triangle's weight
    int32_t floor_kind;  // the second triangle's floor kind
    int32_t tilt;        // the far corner's height
    bool check_planes;
    int polygons_after;
  } cases[] = {
      {"a square", {10, 10}, 1, 0, 0, false, 1},
      {"a straight angle", {20, 0}, 1, 0, 0, false, 2},
      {"a reflex angle", {25, -5}, 1, 0, 0, false, 2},
      {"another weight", {10, 10}, 4, 0, 0, false, 2},
      {"another floor kind", {10, 10}, 1, 1, 0, false, 2},
      {"a tilted neighbour, planes checked", {10, 10}, 1, 0, 5, true, 2},
      {"a tilted neighbour, planes not checked", {10, 10}, 1, 0, 5, false, 1},
      {"a flat neighbour, planes checked", {10, 10}, 1, 0, 0, true, 1},
  };
  for (const Case& c : cases) {
    PathSpace space;
    space.add_point(0, 10, 0);
    space.add_point(0, 0, 0);
    space.add_point(10, 0, 0);
    space.add_point(c.fourth.x, c.fourth.y, c.tilt);
    PathPoint* p[4] = {space.point(1), space.point(2), space.point(3), space.point(4)};
    for (int k = 0; k < 2; ++k) {
      auto t = std::make_unique<PathPolygon>();
      // The first triangle takes points 1, 2, 3 and the second 1, 3, 4, both counter-clockwise and
      // sharing the side between points 1 and 3.
      PathPoint* corners[3] = {p[0], k == 0 ? p[1] : p[2], k == 0 ? p[2] : p[3]};
      t->set_vertices(corners, 3, k == 0 ? 1 : c.weight);
      t->floor_kind = k == 0 ? 0 : c.floor_kind;
      // Owner and number are set by hand because these polygons go straight into the list. The
      // number must match the position, counted from 1.
      t->owner = &space;
      t->index = k + 1;
      space.polygons.push_back(std::move(t));
    }
    // Edge 3 of the first triangle, (10,0) to (0,10), is edge 1 of the second in reverse. Without
    // this link the two would not be neighbours to merge.
    space.polygon(1)->link(3, space.polygon(2), 1);
    space.merge_polygons(c.check_planes);
    EXPECT_EQ(space.polygon_count(), c.polygons_after) << c.what;
  }
}

TEST(WalkAreaBuilderTest, MergingStopsAtThirtyTwoCorners) {
  // A fan of triangles around a regular 40-gon's first corner merges into polygons of at most 32.
  PathSpace space;
  std::vector<IntPair> ring;
  for (int i = 0; i < 40; ++i) {
    const double a = 2 * M_PI * i / 40;
    // A large radius keeps rounding to whole units small beside the sides, so the ring stays
    // strictly convex at every corner.
    ring.push_back({int32_t(std::lround(10000 * std::cos(a))), int32_t(std::lround(10000 * std::sin(a)))});
  }
  add_loop(space, ring);
  ASSERT_EQ(space.triangulate(false, nullptr, nullptr), 1);
  // A loop of n points without holes gives n - 2 triangles.
  EXPECT_EQ(space.polygon_count(), 38);
  // One pass may leave pairs that a further pass can join, so merging repeats until a pass answers
  // 0.
  while (space.merge_polygons(false)) {
  }
  // One polygon would need 40 corners. Cutting along one diagonal counts two points twice, so two
  // polygons share 42 corners, for example 32 and 10.
  EXPECT_EQ(space.polygon_count(), 2);
  for (int i = 1; i <= space.polygon_count(); ++i) EXPECT_LE(space.polygon(i)->vertex_count(), 32);
  expect_sound(space);
}

TEST(WalkAreaBuilderTest, NewTrianglesLinkToThoseThereBefore) {
  // Two squares sharing a side, triangulated one after the other from shared points.
  PathSpace space;
  for (IntPair p :
       {IntPair{0, 0}, IntPair{10, 0}, IntPair{10, 10}, IntPair{0, 10}, IntPair{20, 0}, IntPair{20, 10}})
    space.add_point(p.x, p.y, 0);
  // Counter-clockwise around the left square; its side 2-3 is the one the second square shares.
  for (auto [a, b] : {std::pair{1, 2}, {2, 3}, {3, 4}, {4, 1}}) space.add_source_line(a, b);
  ASSERT_EQ(space.triangulate(false, nullptr, nullptr), 1);
  space.source_lines.clear();
  // The right square runs along the shared side as 3-2, against the first square's 2-3, as
  // neighbours must.
  for (auto [a, b] : {std::pair{2, 5}, {5, 6}, {6, 3}, {3, 2}}) space.add_source_line(a, b);
  ASSERT_EQ(space.triangulate(false, nullptr, nullptr), 1);
  ASSERT_EQ(space.polygon_count(), 4);
  expect_sound(space);
  int links = 0;
  for (int i = 1; i <= 4; ++i) {
    for (int e = 1; e <= 3; ++e) links += space.polygon(i)->neighbour(e) != nullptr;
  }
  EXPECT_EQ(links, 6);  // two diagonals and the shared side, both ways
}

// Takes a text source through building, writing and reading, then writes what was read and expects
// the same bytes. The clockwise second loop is a hole.
TEST(WalkAreaBuilderTest, ABuiltWalkAreaReadsBackEqual) {
  build_data::WalkAreaDesc desc = build_data::parse_walk_area(
      "walkarea MAP\\T.PFD\n"
      "loop 0 0 0  400 0 10  400 300 20  0 300 0\n"
      "loop 100 100 0  100 200 0  200 200 0  200 100 0\n"
      "grid 200 200 3 3\nrow 0 1 2\nrow 3 4 5\nrow 6 7 8\n",
      "t.txt");
  const PfdImage image = build_data::build_walk_area(desc, "t.txt");
  const build_data::Bytes bytes = build_data::write_pfd(image);
  PathSpace space;
  space.read(bytes.data(), bytes.size(), "T.PFD");
  EXPECT_EQ(build_data::write_pfd(build_data::pfd_from_path_space(space)), bytes);
  // Equal bytes alone would not show that the pointers were set up properly, so the polygons in
  // memory are compared with the image: each vertex must be the very point its number names.
  ASSERT_EQ(space.polygon_count(), int(image.polygons.size()));
  for (size_t i = 0; i < image.polygons.size(); ++i) {
    const PathPolygon& p = *space.polygon(int(i + 1));
    ASSERT_EQ(size_t(p.vertex_count()), image.polygons[i].points.size());
    for (size_t k = 0; k < image.polygons[i].points.size(); ++k)
      EXPECT_EQ(p.vertices[k], space.point(int(image.polygons[i].points[k])));
  }
  expect_sound(space);
  ASSERT_NE(space.grid, nullptr);
  // Column first, then row, both from 0: column 2 of the row "3 4 5" is 5.
  EXPECT_EQ(space.grid->get_pix(2, 1), 5);
  EXPECT_EQ(space.polygon_at(150, 150, 0), 0);
  EXPECT_NE(space.polygon_at(350, 250, 0), 0);
}

// A gateway between two rooms, given as a polygon of its own whose corners are points of the rooms'
// outlines, stays one polygon linked to both rooms: blocking it alone parts them. A polygon whose
// corners lie on no outline stands alone.
TEST(WalkAreaBuilderTest, APolygonOfItsOwnJoinsTheRoomsItSharesEdgesWith) {
  build_data::WalkAreaDesc desc = build_data::parse_walk_area(
      "walkarea MAP\\T.PFD\n"
      "loop 0 0 0  300 0 0  300 100 0  200 100 0  100 100 0  0 100 0\n"
      "loop 0 200 0  100 200 0  200 200 0  300 200 0  300 300 0  0 300 0\n",
      "t.txt");
  // The gateway's corners (100,100) and (200,100) are points on the south room's upper side, and
  // (200,200) and (100,200) on the north room's lower side. The loops list these points although
  // the sides are straight there, so that edges match end to end.
  desc.own_polygons = {{{100, 100, 0}, {200, 100, 0}, {200, 200, 0}, {100, 200, 0}},
                       {{500, 0, 0}, {600, 0, 0}, {600, 100, 0}}};
  const PfdImage image = build_data::build_walk_area(desc, "t.txt");
  const build_data::Bytes bytes = build_data::write_pfd(image);
  PathSpace space;
  space.read(bytes.data(), bytes.size(), "T.PFD");
  expect_sound(space);
  const int gateway = space.polygon_at(150, 150, 0), alone = space.polygon_at(550, 50, 0);
  ASSERT_NE(gateway, 0);
  ASSERT_NE(alone, 0);
  const PathPolygon& g = *space.polygon(gateway);
  // The polygon keeps the corners and the order it was given, which fixes the edge numbers below:
  // 1 faces south, 3 north, and 2 and 4 are walls.
  EXPECT_TRUE(same_corners(corners_of(g), {{100, 100}, {200, 100}, {200, 200}, {100, 200}}));
  // One unit outside the gateway on either side, so the lookup lands in the adjoining room
  // polygon.
  const int south = space.polygon_at(150, 99, 0), north = space.polygon_at(150, 201, 0);
  EXPECT_EQ(g.neighbour(1), space.polygon(south));
  EXPECT_EQ(g.neighbour(2), nullptr);
  EXPECT_EQ(g.neighbour(3), space.polygon(north));
  EXPECT_EQ(g.neighbour(4), nullptr);
  for (int e = 1; e <= 3; ++e) EXPECT_EQ(space.polygon(alone)->neighbour(e), nullptr) << e;

  // Asks for a way from the south room to the north one with a fresh list, so the answers before
  // and after blocking do not affect each other.
  const auto through = [&] {
    WaypointList list;
    return space.find_path(50, 50, 0, 250, 250, 0, list, 10.0f, 0, 1000, 0, 0, 0);
  };
  EXPECT_EQ(through(), 1);
  space.polygon(gateway)->state = PathPolygon::BLOCKED;
  // The state was written straight into the polygon, so the groups are marked again before the
  // next query.
  space.mark_groups();
  EXPECT_EQ(through(), 0) << "the blocked gateway alone parts the rooms";
}

// Over a height grid every floor follows the terrain, except one whose corners all stand more than
// 100 above it (a wall walk), which keeps the plane of its corners.
TEST(WalkAreaBuilderTest, AFloorHighAboveTheTerrainKeepsItsOwnPlane) {
  build_data::WalkAreaDesc desc = build_data::parse_walk_area(
      "walkarea MAP\\T.PFD\n"
      "loop 0 0 0  300 0 0  300 100 0  0 100 0\n"
      "loop 0 200 250  300 200 250  300 260 250  0 260 250\n"
      "loop 0 300 100  300 300 100  300 400 100  0 300 100\n"
      "grid 200 200 3 3\nrow 0 0 0\nrow 0 0 0\nrow 0 0 0\n",
      "t.txt");
  // The text gives the third loop's fourth point as a repeat of its first. Replacing it with
  // (0,400) makes the loop a rectangle, 100 above the terrain at all four corners.
  desc.loops[2][3] = {0, 400, 100};
  const PfdImage image = build_data::build_walk_area(desc, "t.txt");
  const build_data::Bytes bytes = build_data::write_pfd(image);
  PathSpace space;
  space.read(bytes.data(), bytes.size(), "T.PFD");
  struct Case {
    const char* what;
    float x, y, floor;
  } cases[] = {
      {"on the ground", 150, 50, 0.0f},
      {"on the wall walk, 250 up", 150, 230, 250.0f},
      {"exactly 100 up still follows the ground", 150, 350, 0.0f},
  };
  // Each lookup is made at height 0, the raised floors included; polygon_height then tells which
  // surface the floor follows.
  for (const Case& c : cases) {
    const int n = space.polygon_at(c.x, c.y, 0);
    ASSERT_NE(n, 0) << c.what;
    EXPECT_NEAR(space.polygon_height(n, c.x, c.y), c.floor, 0.5f) << c.what;
  }
}

TEST(WalkAreaBuilderTest, EverySampleWalkAreaReadsSound) {
  int found = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sample_data_dir() / "MAP")) {
    std::string ext = entry.path().extension().string();
    // Extensions are compared in lower case, so files ending in .PFD are found too.
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext != ".pfd") continue;
    SCOPED_TRACE(entry.path().string());
    // Counted so that a folder without walk areas fails the test instead of passing with nothing
    // checked.
    ++found;
    const std::string bytes = read_file(entry.path());
    PathSpace space;
    space.read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), entry.path().c_str());
    EXPECT_GT(space.polygon_count(), 0);
    expect_sound(space);
    // One walkable piece on the ground (a wall walk, reached by a ladder, stands apart on its own
    // plane), and every polygon's corners lie in it.
    for (int i = 1; i <= space.polygon_count(); ++i) {
      // Equal group numbers mean connected polygons, so a floor that follows the ground but cannot
      // be reached from the rest would show another group here.
      if (space.polygon(i)->floor_kind != PathPolygon::FLOOR_PLANE) {
        EXPECT_EQ(space.polygon(i)->group, 0);
      }
      // Corners lie on the boundary, so this also requires the lookup to count a polygon's edge as
      // inside.
      for (const PathPoint* v : space.polygon(i)->vertices)
        EXPECT_NE(space.polygon_at(float(v->x), float(v->y), 0), 0);
    }
  }
  EXPECT_GE(found, 1);
}

// Each message carries the file name and the number of the faulty line. A loop's numbers must come
// in threes and make at least three points: 8 numbers fail the first rule, 6 the second.
TEST(WalkAreaBuilderTest, WalkAreaSourcesAreCheckedLineByLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"loop 0 0 0 1 0 0 1 1 0\n", "w.txt:1: no walkarea line"},
      {"walkarea A\nloop 0 0 0 1 0 0\n", "w.txt:2: a loop needs at least 3 points"},
      {"walkarea A\nloop 0 0 0 1 0 0 1 1\n", "w.txt:2: a loop is a list of X Y Z points"},
      {"walkarea A\nlop 0\n", "w.txt:2: unknown line \"lop\""},
      {"walkarea A\nloop 0 0 0 9 0 0 9 9 0\ngrid 0 10 3 3\n",
       "w.txt:3: a grid needs cells of at least 1 unit and 3 x 3 points"},
      {"walkarea A\nloop 0 0 0 9 0 0 9 9 0\ngrid 10 10 3 3\nrow 1 2\n", "w.txt:4: a row needs 3 heights"},
  };
  for (const Case& c : cases) {
    try {
      build_data::parse_walk_area(c.text, "w.txt");
      // Reached only if the source was accepted; the expected path leaves through the exception.
      ADD_FAILURE() << c.text;
    } catch (const build_data::BuildError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A loop the builder cannot fill names its source.
  const auto desc = build_data::parse_walk_area("walkarea A\nloop 0 0 0  0 9 0  9 9 0  9 0 0\n", "cw.txt");
  try {
    build_data::build_walk_area(desc, "cw.txt");
    ADD_FAILURE();
  } catch (const build_data::BuildError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cw.txt: the walk area cannot be built: cannot form triangle on edge (9,0)-(0,0)");
  }
}

}  // namespace
