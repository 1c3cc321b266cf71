// The path search on a large generated walk area: the same answers as the search kept its open
// list as an ordered linked list gave (recorded from it once, in path_search_answers.txt), and the
// groups answering "no path" without a search.
#include <gtest/gtest.h>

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

}  // namespace
