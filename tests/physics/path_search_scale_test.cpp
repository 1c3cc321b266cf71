// The path search on a large generated walk area: the same answers as the search kept its open
// list as an ordered linked list gave (recorded from it once, in path_search_answers.txt), and the
// groups answering "no path" without a search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/generated_walk_area.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "physics/waypoint_list.h"
#include "tests/physics/walk_area_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using namespace walk_fixtures;

class PathSearchScaleTest : public ::testing::Test {
 protected:
  void SetUp() override { physis_sys.create(); }
  void TearDown() override { physis_sys.destroy(); }
};

// A hash of every waypoint (position and portal ends) and of the answer.
uint64_t answer_hash(const WaypointList& list, int answer) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      h ^= (v >> (8 * i)) & 0xff;
      h *= 1099511628211ull;
    }
  };
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  mix(uint32_t(answer));
  for (int i = 0; i <= list.size(); ++i) {
    const Waypoint& w = *list.point(i);
    mix(bits(w.x)), mix(bits(w.y)), mix(bits(w.z));
    for (int32_t v : {w.ax, w.ay, w.az, w.bx, w.by, w.bz}) mix(uint32_t(v));
  }
  return h;
}

// One line per query: the answer, the waypoint count and the hash. The pairs: random points on the
// area's floor (some on half units), every tenth search cut short at 40 polygons, every
// twenty-fifth destination on the island; with `heavy`, every seventh polygon weighs 4.
std::vector<std::string> answers(bool heavy) {
  PathSpace space;
  read_image(space, generated_walk::walk_area_image(), "MAP\\GENERATED.PFD");
  if (heavy) {
    for (int n = 7; n <= space.polygon_count(); n += 7) space.polygon(n)->weight = 4;
  }
  std::mt19937 random(2024);
  std::uniform_int_distribution<int32_t> x{0, generated_walk::COLS * generated_walk::SIDE},
      y{0, generated_walk::ROWS * generated_walk::SIDE};
  std::uniform_int_distribution<int32_t> ix{generated_walk::ISLAND_C0 * generated_walk::SIDE,
                                            (generated_walk::ISLAND_C1 + 1) * generated_walk::SIDE};
  std::uniform_int_distribution<int32_t> iy{generated_walk::ISLAND_R0 * generated_walk::SIDE,
                                            (generated_walk::ISLAND_R1 + 1) * generated_walk::SIDE};
  auto random_point = [&](float* px, float* py, bool island) {
    for (;;) {
      *px = float(island ? ix(random) : x(random));
      *py = float(island ? iy(random) : y(random));
      if (random() % 4 == 0) *px += 0.5f;
      if (space.polygon_at(*px, *py, 0)) return;
    }
  };
  std::vector<std::string> lines;
  WaypointList list;
  for (int i = 0; i < 1000; ++i) {
    float sx, sy, dx, dy;
    random_point(&sx, &sy, false);
    random_point(&dx, &dy, i % 25 == 0);
    const int limit = i % 10 == 0 ? 40 : 100000;
    const float radius = i % 3 == 0 ? 30.0f : 0.0f;
    const int answer = space.find_path(sx, sy, 0, dx, dy, 0, list, radius, 0, limit, 0, 0, 0.5f);
    char line[64];
    snprintf(line, sizeof line, "%d %d %016llx", answer, list.size(),
             (unsigned long long)answer_hash(list, answer));
    lines.push_back(line);
  }
  return lines;
}

TEST_F(PathSearchScaleTest, AnswersAsTheLinkedListSearchGaveThem) {
  const std::string file = (source_dir() / "tests/physics/path_search_answers.txt").string();
  std::vector<std::string> expected;
  {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) expected.push_back(line);
  }
  std::vector<std::string> got = answers(false);
  const std::vector<std::string> heavy = answers(true);
  got.insert(got.end(), heavy.begin(), heavy.end());
  ASSERT_EQ(got.size(), expected.size()) << file;
  int differ = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == expected[i]) continue;
    if (++differ <= 10) ADD_FAILURE() << "query " << i << ": " << got[i] << ", expected " << expected[i];
  }
  EXPECT_EQ(differ, 0);
}

TEST_F(PathSearchScaleTest, TheGroupsAnswerNoPathWithoutASearch) {
  // Four squares in a row and a fifth apart. "No path" needs a start with a group and every
  // polygon holding the destination in another group; anything else is left to the search.
  struct Case {
    const char* what;
    int start;
    float dest_x, dest_y;
    int blocked;    // a square blocked before the groups are marked, 0 none
    int ungrouped;  // a square whose group is cleared afterwards, 0 none
    int expected;
  } cases[] = {
      {"island", 1, 1050, 50, 0, 0, 0},
      {"island, on its corner", 2, 1000, 100, 0, 0, 0},
      {"beyond a blocked square", 1, 350, 50, 3, 0, 0},
      {"same row", 1, 350, 50, 0, 0, 1},
      {"on the edge of the start", 1, 100, 50, 0, 0, 1},
      {"in a blocked square", 1, 250, 50, 3, 0, 1},
      {"outside every square", 1, 800, 150, 0, 0, 1},
      {"from a blocked start", 1, 1050, 50, 1, 0, 1},
      {"no start polygon", 0, 1050, 50, 0, 0, 1},
      {"start out of range", 9, 1050, 50, 0, 0, 1},
      {"island without a group", 1, 1050, 50, 0, 5, 1},
      {"start without a group", 1, 1050, 50, 0, 1, 1},
  };
  for (const Case& c : cases) {
    PfdImage image = squares_in_a_row(4, 100);
    const uint32_t first = uint32_t(image.points.size()) + 1;
    for (const IntPair& p : {IntPair{1000, 0}, IntPair{1100, 0}, IntPair{1100, 100}, IntPair{1000, 100}})
      image.points.push_back({p.x, p.y, 0});
    image.polygons.push_back(polygon_of({first, first + 1, first + 2, first + 3}));
    PathSpace space;
    read_image(space, image);
    if (c.blocked) space.polygon(c.blocked)->state = PathPolygon::BLOCKED;
    space.mark_groups();
    if (c.ungrouped) space.polygon(c.ungrouped)->group = -1;
    // Search fields as a finished search would leave them; none may change.
    for (int n = 1; n <= space.polygon_count(); ++n) {
      PathSearchNode& s = space.polygon(n)->search;
      s.stamp = 40 + uint32_t(n), s.g = 7 * n, s.f = 13 * n, s.heap_slot = n - 4;
      s.largest_weight = int16_t(n), s.child_count = int16_t(n & 1), s.parent = space.polygon(n - 1);
    }
    space.search_serial = 99;
    EXPECT_EQ(space.may_reach(c.start, c.dest_x, c.dest_y), c.expected) << c.what;
    EXPECT_EQ(space.search_serial, 99u) << c.what;
    for (int n = 1; n <= space.polygon_count(); ++n) {
      const PathSearchNode& s = space.polygon(n)->search;
      EXPECT_TRUE(s.stamp == 40 + uint32_t(n) && s.g == 7 * n && s.f == 13 * n && s.heap_slot == n - 4 &&
                  s.largest_weight == n && s.child_count == (n & 1) && s.parent == space.polygon(n - 1))
          << c.what << ": polygon " << n;
    }
  }
}

TEST_F(PathSearchScaleTest, NoPathFromTheGroupsMeansTheSearchFindsNone) {
  // On the generated area: every destination on the island is answered "no path", the search
  // agrees, and every destination off it is left to the search.
  PathSpace space;
  read_image(space, generated_walk::walk_area_image(), "MAP\\GENERATED.PFD");
  std::mt19937 random(7);
  using namespace generated_walk;
  std::uniform_int_distribution<int32_t> x{0, COLS * SIDE}, y{0, ROWS * SIDE};
  // Two groups: the island's and the rest.
  int32_t groups = 0;
  for (const auto& p : space.polygons) groups = std::max(groups, p->group + 1);
  ASSERT_EQ(groups, 2);
  const int32_t island_group =
      space.polygon(space.polygon_at((ISLAND_C0 + 0.5f) * SIDE, (ISLAND_R0 + 0.5f) * SIDE, 0))->group;
  WaypointList list;
  int island = 0;
  for (int i = 0; i < 300; ++i) {
    float sx, sy, dx, dy;
    do sx = float(x(random)), sy = float(y(random));
    while (!space.polygon_at(sx, sy, 0));
    do dx = float(x(random)), dy = float(y(random));
    while (!space.polygon_at(dx, dy, 0));
    const int start = space.polygon_at(sx, sy, 0);
    const bool start_on_island = space.polygon(start)->group == island_group;
    const bool dest_on_island = dx >= ISLAND_C0 * SIDE && dx <= (ISLAND_C1 + 1) * SIDE &&
                                dy >= ISLAND_R0 * SIDE && dy <= (ISLAND_R1 + 1) * SIDE;
    const int may = space.may_reach(start, dx, dy);
    EXPECT_EQ(may, start_on_island == dest_on_island ? 1 : 0) << i;
    if (may) continue;
    ++island;
    EXPECT_EQ(space.find_path(sx, sy, 0, dx, dy, 0, list, 0, start, 100000, 0, 0, 0.5f), 0) << i;
  }
  EXPECT_GT(island, 0);
}

}  // namespace
