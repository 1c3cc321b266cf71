// A scene's track graph: it loads with the scene from its ".trk" file, placed at the scene's origin,
// answers track names and paths in world coordinates, and goes when the scene is released.
#include <gtest/gtest.h>

#include "physics/track_res.h"
#include "physics/waypoint_list.h"
#include "tests/support/test_imports.h"
#include "tests/world/world_fixture.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

TEST(WorldTracksTest, AValleySceneHasItsTracksWhileLoaded) {
  ScopedCwd cwd(sample_data_dir());
  {
    World world;
    world.init(1, "VALLEY\\VALLEY", nullptr, nullptr);
    world.activate();
    WorldScene* s = world.find_scene("S11", 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->track_res, nullptr);
    const BBox none = make_box(0, 0, 0, 0, 0, 0);
    s->load(&none, 1);
    ASSERT_NE(s->track_res, nullptr);
    TrackRes& tracks = *s->track_res;
    const int village = tracks.find_track("VILLAGE");
    const int road = tracks.find_track("road");
    ASSERT_GT(village, 0);
    ASSERT_GT(road, 0);
    // The lanes lie around the village centre in valley coordinates.
    const Track& lanes = *tracks.track(village);
    EXPECT_EQ(lanes.node_count(), 30);
    EXPECT_NEAR(lanes.nodes[0].position[0], 10900 - 2.5f * 320, 1);
    EXPECT_NEAR(lanes.nodes[0].position[1], 12600 - 2.0f * 320, 1);
    // From one corner of the lanes to the other, along the streets.
    WaypointList path;
    const float from[3] = {10100, 11960, 0}, to[3] = {11700, 13240, 0};
    ASSERT_EQ(tracks.find_path(path, village, from, to, 1000), 1);
    EXPECT_GE(path.size(), 9);
    EXPECT_FLOAT_EQ(path.destination()->x, 11700);
    // The road has a piece in this scene, joined node to node.
    const Track& r = *tracks.track(road);
    ASSERT_GT(r.node_count(), 10);
    for (int i = 1; i + 1 < r.node_count(); ++i) EXPECT_NE(r.nodes[size_t(i)].neighbours[1], nullptr) << i;
    s->release();
    EXPECT_EQ(s->track_res, nullptr);
    // A scene without a track file has none.
    WorldScene* corner = world.find_scene("S22", 0);
    ASSERT_NE(corner, nullptr);
    corner->load(&none, 1);
    EXPECT_EQ(corner->track_res, nullptr);
    world.deinit();
  }
  use_test_imports();
}

}  // namespace
