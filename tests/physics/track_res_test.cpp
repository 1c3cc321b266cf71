// Track files and the track search: reading and refusing files, the nearest nodes, the search's
// order among equal costs, its budget and fallback, and both path queries.
#include "physics/track_res.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/waypoint_list.h"
#include "tests/support/test_support.h"
#include "tools/build_data/track_writer.h"

namespace {

using build_data::TrkNode;
using build_data::TrkTrack;

void load(TrackRes& res, const std::vector<TrkTrack>& tracks, const char* name = "TEST.trk") {
  const std::string text = build_data::write_trk(tracks);
  res.load_text(text.data(), uint32_t(text.size()), name);
}

// A track of nodes at the given ground points, joined as listed, every node with enough slots.
TrkTrack track(const std::string& name, const std::vector<std::pair<float, float>>& points,
               const std::vector<std::pair<int, int>>& edges, int capacity = 8) {
  TrkTrack t{"Title of " + name, name, {}, edges};
  for (const auto& [x, y] : points) t.nodes.push_back(TrkNode{0, x, y, 0, capacity});
  return t;
}

// The waypoints from the start side: start, then each point to the destination.
std::vector<std::pair<int, int>> walk(const WaypointList& list) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i <= list.size(); ++i) {
    const Waypoint* w = list.point(i);
    out.emplace_back(int(std::lround(w->x)), int(std::lround(w->y)));
  }
  return out;
}

using Walk = std::vector<std::pair<int, int>>;

TEST(TrackFile, TracksNodesAndLinksAreReadWithTheOffsets) {
  TrackRes res;
  res.offset_x = 10240;
  res.offset_y = 20480;
  TrkTrack a = track("north_road", {{0, 0}, {100, 0}, {200, 50}}, {{1, 2}, {2, 3}});
  a.title = std::string(40, 'T');
  // Node 1 has one slot: its second link is dropped, the other end keeps it.
  TrkTrack b = track("Keep_Path", {{5, 5}, {6, 6}, {7, 7}}, {{1, 2}, {1, 3}});
  b.nodes[0].capacity = 1;
  b.nodes[0].kind = 7;
  TrkTrack empty{"Nothing", "empty", {}, {}};
  load(res, {a, b, empty});
  ASSERT_EQ(res.track_count(), 3);
  const Track& ta = *res.track(1);
  EXPECT_EQ(std::string(ta.title), std::string(32, 'T'));
  EXPECT_STREQ(ta.name, "north_road");
  ASSERT_EQ(ta.node_count(), 3);
  EXPECT_FLOAT_EQ(ta.nodes[2].position[0], 10440);
  EXPECT_FLOAT_EQ(ta.nodes[2].position[1], 20530);
  EXPECT_EQ(ta.nodes[1].neighbours[0], &ta.nodes[0]);
  EXPECT_EQ(ta.nodes[1].neighbours[1], &ta.nodes[2]);
  const Track& tb = *res.track(2);
  EXPECT_EQ(tb.nodes[0].kind, 7);
  ASSERT_EQ(tb.nodes[0].neighbours.size(), 1u);
  EXPECT_EQ(tb.nodes[0].neighbours[0], &tb.nodes[1]);
  EXPECT_EQ(tb.nodes[2].neighbours[0], &tb.nodes[0]);
  EXPECT_EQ(res.track(3)->node_count(), 0);
  EXPECT_EQ(res.track(4), nullptr);
  EXPECT_EQ(res.track(0), nullptr);

  // Names, not titles, and without regard to case.
  EXPECT_EQ(res.find_track("keep_path"), 2);
  EXPECT_EQ(res.find_track("NORTH_ROAD"), 1);
  EXPECT_EQ(res.find_track("Title of north_road"), 0);
  EXPECT_EQ(res.find_track(std::string(32, 'T').c_str()), 0);

  // Loading again replaces the table.
  load(res, {track("only", {{1, 1}}, {})});
  EXPECT_EQ(res.track_count(), 1);
  EXPECT_EQ(res.find_track("north_road"), 0);
}

TEST(TrackFile, DamagedFilesAreRefusedNamingThem) {
  const std::string head =
      "CreateTrackArray Track Count: 1 Tracks\r\nCreateTrack {\r\nTitle: T\r\nName: n\r\n";
  const struct {
    const char* what;
    std::string text;
    const char* fault;
  } cases[] = {
      {"node number 0", head + "NodeCount: 1\r\nNode: 0 Kind: 0 X: 0 Y: 0 Z: 0 Links: 0\r\n}\r\n",
       "node number 0"},
      {"node number past the count",
       head + "NodeCount: 1\r\nNode: 2 Kind: 0 X: 0 Y: 0 Z: 0 Links: 0\r\n}\r\n", "node number 2"},
      {"edge to a missing node",
       head + "NodeCount: 1\r\nNode: 1 Kind: 0 X: 0 Y: 0 Z: 0 Links: 1\r\nedge_start 1 edge_end 5\r\n}\r\n",
       "edge 1-5"},
      {"edge from node 0",
       head + "NodeCount: 1\r\nNode: 1 Kind: 0 X: 0 Y: 0 Z: 0 Links: 1\r\nedge_start 0 edge_end 1\r\n}\r\n",
       "edge 0-1"},
      {"more nodes than the file holds", head + "NodeCount: 99999999\r\n}\r\n", "nodes do not fit"},
      {"negative node count", head + "NodeCount: -1\r\n}\r\n", "nodes do not fit"},
      {"more tracks than the file holds", "CreateTrackArray Track Count: 2000000000 Tracks\r\n",
       "tracks do not fit"},
      {"more entries than the count",
       head + "NodeCount: 0\r\nNone\r\nCreateTrack {\r\nTitle: U\r\nName: u\r\n", "more track entries"},
      {"negative neighbour slots", head + "NodeCount: 1\r\nNode: 1 Kind: 0 X: 0 Y: 0 Z: 0 Links: -3\r\n}\r\n",
       "neighbour slots"},
      {"a node far outside the world",
       head + "NodeCount: 1\r\nNode: 1 Kind: 0 X: 1e30 Y: 0 Z: 0 Links: 0\r\n}\r\n", "outside the world"},
      {"nodes cut short", head + "NodeCount: 3\r\nNode: 1 Kind: 0 X: 0 Y: 0 Z: 0 Links: 0\r\n",
       "ends inside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TrackRes res;
    EXPECT_FATAL_CONTAINS(res.load_text(c.text.data(), uint32_t(c.text.size()), "BAD.trk"),
                          "Invalid track file BAD.trk: ");
    EXPECT_FATAL_CONTAINS(res.load_text(c.text.data(), uint32_t(c.text.size()), "BAD.trk"), c.fault);
  }
}

TEST(TrackFile, ReadingStopsAtAZeroCountOrATrackBeforeTheArray) {
  TrackRes res;
  const std::string early = "CreateTrack {\r\nTitle: T\r\nName: n\r\nNodeCount: 0\r\n";
  res.load_text(early.data(), uint32_t(early.size()), "EARLY.trk");
  EXPECT_EQ(res.track_count(), 0);
  const std::string zero = "CreateTrackArray Track Count: 0 Tracks\r\n";
  res.load_text(zero.data(), uint32_t(zero.size()), "ZERO.trk");
  EXPECT_EQ(res.track_count(), 0);
  WaypointList list;
  const float p[3] = {0, 0, 0};
  EXPECT_EQ(res.find_path(list, 1, p, p, 100), 0);
  // No table at all: every query answers 0.
  TrackRes none;
  EXPECT_EQ(none.find_track("road"), 0);
  EXPECT_EQ(none.find_path(list, 1, p, p, 100), 0);
  EXPECT_EQ(none.find_path_2(list, 1, p, p, 100), 0);
}

TEST(TrackSearch, NearestNodeTakesTheFirstOnTiesAndNothingAtTheLimit) {
  TrackRes res;
  load(res, {track("t", {{-100, 0}, {100, 0}, {0, 500}}, {})});
  Track& t = *res.track(1);
  const float middle[3] = {0, 0, 0};
  EXPECT_EQ(TrackRes::nearest_node(t, middle), &t.nodes[0]);
  const float up[3] = {0, 400, 0};
  EXPECT_EQ(TrackRes::nearest_node(t, up), &t.nodes[2]);

  TrackRes far;
  load(far, {track("t", {{0, 0}}, {})});
  const float at_limit[3] = {999999.0f, 0, 0};
  EXPECT_EQ(TrackRes::nearest_node(*far.track(1), at_limit), nullptr);
  const float inside[3] = {999998.0f, 0, 0};
  EXPECT_EQ(TrackRes::nearest_node(*far.track(1), inside), &far.track(1)->nodes[0]);
}

TEST(TrackSearch, EqualCostsExpandTheNodeOpenedLast) {
  // S at the left, G at the right, A above and B below at the same distances: S opens A, then B.
  TrackRes res;
  load(res,
       {track("diamond", {{0, 0}, {500, 300}, {500, -300}, {1000, 0}}, {{1, 2}, {1, 3}, {2, 4}, {3, 4}})});
  Track& t = *res.track(1);
  WaypointList list;
  list.init(0, 0, 0, 1000, 0, 0);
  ASSERT_TRUE(TrackRes::search(list, &t.nodes[0], &t.nodes[3], 100));
  EXPECT_EQ(walk(list), (Walk{{0, 0}, {0, 0}, {500, -300}, {1000, 0}}));
  // With A listed last, A is opened last and the path goes over it.
  TrackRes swapped;
  load(swapped,
       {track("diamond", {{0, 0}, {500, 300}, {500, -300}, {1000, 0}}, {{1, 3}, {1, 2}, {2, 4}, {3, 4}})});
  Track& u = *swapped.track(1);
  list.init(0, 0, 0, 1000, 0, 0);
  ASSERT_TRUE(TrackRes::search(list, &u.nodes[0], &u.nodes[3], 100));
  EXPECT_EQ(walk(list), (Walk{{0, 0}, {0, 0}, {500, 300}, {1000, 0}}));
}

TEST(TrackSearch, ACheaperArrivalMovesAnOpenNodesParent) {
  // A is expanded before B (lower f) and opens X; B then reaches X for less, and X moves to B.
  TrackRes res;
  load(res, {track("t", {{0, 0}, {400, 400}, {300, -500}, {900, -600}, {3000, 0}},
                   {{1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}})});
  Track& t = *res.track(1);
  WaypointList list;
  list.init(0, 0, 0, 3000, 0, 0);
  ASSERT_TRUE(TrackRes::search(list, &t.nodes[0], &t.nodes[4], 100));
  EXPECT_EQ(t.nodes[3].parent, &t.nodes[2]);
  EXPECT_EQ(t.nodes[3].g, 583 + 608);
  EXPECT_EQ(walk(list), (Walk{{0, 0}, {0, 0}, {300, -500}, {900, -600}, {3000, 0}}));
}

TEST(TrackSearch, NoBudgetOrNoWayAnswersNoPath) {
  TrackRes res;
  // Two pieces: 1-2 and 3-4.
  load(res, {track("t", {{0, 0}, {300, 0}, {5000, 0}, {5300, 0}}, {{1, 2}, {3, 4}})});
  Track& t = *res.track(1);
  WaypointList list;
  list.init(0, 0, 0, 5300, 0, 0);
  EXPECT_FALSE(TrackRes::search(list, &t.nodes[0], &t.nodes[3], 0));
  // The fallback makes the start node the destination.
  EXPECT_EQ(walk(list), (Walk{{0, 0}, {0, 0}}));
  list.init(0, 0, 0, 5300, 0, 0);
  EXPECT_FALSE(TrackRes::search(list, &t.nodes[0], &t.nodes[3], 1000));
  // The most promising node seen is the one nearest the goal, reached over the start.
  EXPECT_EQ(walk(list), (Walk{{0, 0}, {0, 0}, {300, 0}}));

  const float start[3] = {0, 0, 0}, goal[3] = {5300, 0, 0};
  for (int budget : {0, -5, 1000}) {
    list.init(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(res.find_path(list, 1, start, goal, budget), 0) << budget;
    EXPECT_EQ(list.size(), 0) << budget;
    EXPECT_EQ(res.find_path_2(list, 1, start, goal, budget), 0) << budget;
  }
  // Track numbers outside the table leave the list alone.
  list.init(1, 2, 3, 4, 5, 6);
  EXPECT_EQ(res.find_path(list, 0, start, goal, 100), 0);
  EXPECT_EQ(res.find_path(list, 2, start, goal, 100), 0);
  EXPECT_EQ(list.size(), 1);
}

TEST(TrackSearch, PathsLeadFromTheSecondNodeToTheDestination) {
  TrackRes res;
  load(res, {track("line", {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}}, {{1, 2}, {2, 3}, {3, 4}})});
  WaypointList list;
  const float start[3] = {-50, 0, 0}, goal[3] = {3050, 10, 0};
  ASSERT_EQ(res.find_path(list, 1, start, goal, 100), 1);
  EXPECT_EQ(walk(list), (Walk{{1000, 0}, {1000, 0}, {2000, 0}, {3050, 10}}));
  ASSERT_EQ(res.find_path_2(list, 1, start, goal, 100), 1);
  EXPECT_EQ(walk(list), (Walk{{1000, 0}, {1000, 0}, {2000, 0}, {3000, 0}}));

  // Start and destination nearest to one node: that node, then the destination (or the node).
  const float near_a[3] = {1900, 40, 0}, near_b[3] = {2100, -30, 0};
  ASSERT_EQ(res.find_path(list, 1, near_a, near_b, 100), 1);
  EXPECT_EQ(walk(list), (Walk{{2000, 0}, {2100, -30}}));
  ASSERT_EQ(res.find_path_2(list, 1, near_a, near_b, 100), 1);
  EXPECT_EQ(walk(list), (Walk{{2000, 0}, {2000, 0}}));
}

TEST(TrackSearch, FarApartNodesDoNotOverflowTheCosts) {
  // Deltas beyond 46,340 units square past 32 bits.
  TrackRes res;
  load(res, {track("long", {{0, 0}, {60000, 0}, {60000, 60000}, {0, 60000}, {120000, 60000}},
                   {{1, 2}, {2, 3}, {1, 4}, {4, 3}, {3, 5}})});
  Track& t = *res.track(1);
  WaypointList list;
  list.init(0, 0, 0, 120000, 60000, 0);
  ASSERT_TRUE(TrackRes::search(list, &t.nodes[0], &t.nodes[4], 100));
  EXPECT_EQ(t.nodes[2].g, 120000);
  EXPECT_EQ(t.nodes[4].g, 180000);
  EXPECT_EQ(t.nodes[0].h, 134164);
}

TEST(TrackSearch, RepeatedQueriesGiveTheSameAnswer) {
  TrackRes res;
  load(res, {track("ring", {{0, 0}, {400, 0}, {400, 400}, {0, 400}, {200, 800}},
                   {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {3, 5}, {4, 5}})});
  WaypointList first, again;
  const float a[3] = {10, 10, 0}, b[3] = {210, 790, 0};
  ASSERT_EQ(res.find_path(first, 1, a, b, 100), 1);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(res.find_path(again, 1, a, b, 100), 1);
    EXPECT_EQ(walk(again), walk(first));
  }
}

}  // namespace
