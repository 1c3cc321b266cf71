// Through the real wiring, a scene's walk area becomes a walkable block of the collision world when
// the scene loads and stops being one when it is released.
#include <gtest/gtest.h>

#include "engine3d/frame.h"
#include "flow/wiring.h"
#include "game/place_array.h"
#include "models/actor.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

TEST(WalkStreamingTest, ASceneWalkAreaIsWalkableWhileTheSceneIsLoaded) {
  ScopedCwd cwd(sample_data_dir());
  wire_services();
  physis_sys.create();
  {
    World world;
    world.init(1, "VALLEY\\VALLEY", nullptr, nullptr);
    world.activate();
    WorldScene* s = world.find_scene("S11", 0);
    ASSERT_NE(s, nullptr);
    BBox none;
    none.min = none.max = {0, 0, 0};
    s->load(&none, 1);
    ASSERT_EQ(physis_sys.block_count, 1);
    const WalkableBlock& b = physis_sys.blocks[0];
    EXPECT_EQ(b.path_space, s->path_space(1));
    EXPECT_EQ(b.alt_path_space, s->path_space(1));  // no second walk area: the first serves both
    EXPECT_EQ(b.origin_x, s->origin_x);
    EXPECT_EQ(b.origin_y, s->origin_y);
    EXPECT_EQ(b.box[0], s->box.min.x);
    EXPECT_EQ(b.box[4], s->box.max.y);
    // A body on open ground finds its floor there, and loses it with the scene.
    Frame frame;
    Actor actor;
    matrix_translation(frame.local, {float(s->origin_x) + 5000, float(s->origin_y) + 5000, 0});
    actor.frame = &frame;
    const int32_t h = physis_sys.add(&actor, 80.0f, 1, 0, 0, 1);
    EXPECT_NE(physis_sys.get(h)->current.polygon, 0);
    EXPECT_EQ(physis_sys.get(h)->current.path_space, s->path_space(1));
    s->release();
    EXPECT_EQ(physis_sys.block_count, 0);
    EXPECT_EQ(physis_sys.get(h)->current.polygon, 0);
    EXPECT_EQ(physis_sys.get(h)->current.path_space, nullptr);
    physis_sys.remove(h);
    actor.frame = nullptr;
    world.deinit();
    // The places the map made point at this world: they go with it.
    place_array.clear();
  }
  physis_sys.destroy();
  use_test_imports();
}

}  // namespace
