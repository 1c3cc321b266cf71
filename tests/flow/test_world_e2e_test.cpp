// Entering the test world: the sample walk area in the collision world while it is shown, nations 1
// and 2, 1 and 3 set against each other, the soldier's collision sphere kept over the unit type's
// shape when its body is made, and the game and collision clocks started afresh.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "flow/sys.h"
#include "flow/test_world.h"
#include "foundation/frame_clock.h"
#include "models/actor.h"
#include "models/plane.h"
#include "nations/nation_array.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "tests/support/program_run.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/camera_manager.h"

namespace {

// The blocks that hold the test world's walk area (attached with the test box at origin 0, 0).
int test_walk_blocks() {
  int found = 0;
  for (int i = 0; i < physis_sys.block_count; ++i) {
    const WalkableBlock& b = physis_sys.blocks[i];
    if (b.path_space && b.origin_x == 0 && b.origin_y == 0 && b.box[0] == -1000.0f && b.box[5] == 1000.0f)
      ++found;
  }
  return found;
}

// The main scene's sectors that hold the test quad: two triangles over four corners at z -20.
int quad_sectors() {
  int found = 0;
  for (int i = 1; i <= main_scene.sector_count(); ++i) {
    const auto* plane = dynamic_cast<const Plane*>(main_scene.sector(i)->get_mesh());
    if (!plane || plane->triangle_count != 2 || plane->vertex_count != 4) continue;
    const BBox& box = main_scene.sector(i)->box;
    if (box.min.x == -1000.0f && box.max.z == 1000.0f) ++found;
  }
  return found;
}

class TestWorldEnter : public ProgramRun {
 protected:
  void expect_entered() {
    EXPECT_EQ(test_walk_blocks(), 1);
    const WalkableBlock* block = nullptr;
    for (int i = 0; i < physis_sys.block_count; ++i)
      if (physis_sys.blocks[i].box[0] == -1000.0f) block = &physis_sys.blocks[i];
    ASSERT_NE(block, nullptr);
    EXPECT_GT(block->path_space->polygon_count(), 0) << "the sample walk area loaded";

    // Relations set both ways between 1 and 2 and between 1 and 3; 2 and 3 keep theirs.
    struct Pair {
      int from, to, value;
    };
    for (const Pair& p :
         {Pair{1, 2, -77}, Pair{2, 1, -77}, Pair{1, 3, -77}, Pair{3, 1, -77}, Pair{2, 3, 5}, Pair{3, 2, 5}}) {
      Nation* n = nation_array[p.from];
      ASSERT_NE(n, nullptr) << p.from;
      EXPECT_EQ(n->relation(p.to).value, p.value) << p.from << " towards " << p.to;
    }

    Unit* soldier = unit_array[unit_array.main_character];
    ASSERT_NE(soldier, nullptr);
    ASSERT_EQ(soldier->in_scene, 1);
    ASSERT_NE(soldier->actor, nullptr);
    const UnitType* type = unit_res[soldier->unit_type];
    ASSERT_NE(type, nullptr);
    ASSERT_NE(type->shape, SHAPE_SPHERE) << "the type's own shape must differ to show which one wins";
    EXPECT_EQ(soldier->actor->shape_kind, Actor::SHAPE_SPHERE);
    EXPECT_EQ(soldier->actor->sphere[0], 0.0f);
    EXPECT_EQ(soldier->actor->sphere[1], 0.0f);
    EXPECT_EQ(soldier->actor->sphere[2], 63.0f);
    EXPECT_EQ(soldier->actor->sphere[3], 20.0f);

    // The camera keeps the test world's green fog and planes through the frames the camera manager
    // drew and stepped.
    EXPECT_EQ(main_camera.fog_colour, D3DCOLOR{0xFF00280Au});
    EXPECT_EQ(main_camera.fog_mode, 2);
    EXPECT_EQ(main_camera.fog_start, TEST_FOG_START);
    EXPECT_EQ(main_camera.fog_end, TEST_FOG_END);
    EXPECT_EQ(main_camera.near_plane, TEST_NEAR_PLANE);
    EXPECT_EQ(main_camera.far_perspective, TEST_FAR_PLANE);
    EXPECT_EQ(main_camera.far_orthographic, TEST_FAR_ORTHOGRAPHIC);
    EXPECT_EQ(main_camera.get_scene(), &main_scene);
    EXPECT_EQ(quad_sectors(), 1) << "the test quad's sector";

    // The clocks count from the entry: a few frames, not the time before it.
    EXPECT_LT(frame_clock.game_ms, 5000u);
    EXPECT_EQ(physis_sys.clock_running, 1);
    EXPECT_LE(physis_sys.last_step_time, frame_clock.game_ms);
  }
};

TEST_F(TestWorldEnter, SetsTheWalkAreaNationsSphereAndClocksEachTimeItIsEntered) {
  ASSERT_NO_FATAL_FAILURE(start(AppState::test_world));
  frames(5);
  ASSERT_EQ(sys.current_state, AppState::test_world);
  // Nations 2 and 3 keep a relation of their own.
  nation_array[2]->set_relation_value(3, 5);
  nation_array[3]->set_relation_value(2, 5);
  ASSERT_NO_FATAL_FAILURE(expect_entered());

  sys.change_state(AppState::none);
  EXPECT_EQ(test_walk_blocks(), 0) << "leaving takes the walk area out";
  EXPECT_EQ(quad_sectors(), 0) << "and the test quad";
  EXPECT_EQ(camera_manager.fixed_fog, 0) << "the camera manager's own fog again";

  // A second entry, after a long game and with the relations changed, sets it all again, with the
  // walk area attached once.
  frame_clock.game_ms = 3600000;
  physis_sys.reset_clock(1);
  for (const int a : {1, 2, 3})
    for (const int b : {1, 2, 3})
      if (a != b && !(a + b == 5)) nation_array[a]->set_relation_value(b, 40);
  sys.change_state(AppState::test_world);
  frames(5);
  ASSERT_NO_FATAL_FAILURE(expect_entered());
  sys.change_state(AppState::none);
}

}  // namespace
