// The map's units streaming with their scenes on the OpenGL backend: the sample scenario entered and
// played frame by frame, the free camera taken from the keep's garrison to the valley's eastern end
// and back. The keep's scene is released behind the camera and its units with it (no body, circle or
// hand item left in any sector); coming back loads the scene and shows them again, weapons in hand.
// The frames are written as PNG beside the test output.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/sys.h"
#include "game/game_date.h"
#include "game/profile_array.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "platform/gpu/gpu.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/support/free_camera_view.h"
#include "tests/support/program_run.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/camera_manager.h"
#include "world/world.h"
#include "world/world_array.h"
#include "world/world_scene.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;

class UnitStreamingGlTest : public ProgramRun {
 protected:
  UnitStreamingGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~UnitStreamingGlTest() override {
    battle.end(0);
    profile_array.discard();
    game_info.time_of_day = 0.0f;
  }
  // The free camera looking steeply down at a point (over the keep's wall).
  static void look_at(float x, float y, float z) { free_camera_look_at(D3DVECTOR{x, y, z}, 800.0f, 0.9f); }
  // The units of the keep's garrison (every unit whose name is one of theirs).
  static std::vector<Unit*> garrison() {
    std::vector<Unit*> out;
    for (const char* name : {"Captain Edric", "Soldier Hale", "Soldier Penn", "Archer Wyn"})
      if (Unit* u = unit_array[unit_array.find_by_name(name)]) out.push_back(u);
    return out;
  }
};

TEST_F(UnitStreamingGlTest, TheKeepsUnitsGoWithTheirSceneAndComeBackWithIt) {
  ASSERT_NO_FATAL_FAILURE(start());
  profile_array.init(0);
  game_info.time_of_day = 720.0f;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  // The part's hero is let go: the free camera is this test's.
  player_controller.set_controlled_unit(0);
  sys.set_state(AppState::playing);
  const std::vector<Unit*> keep = garrison();
  ASSERT_EQ(keep.size(), 4u);
  WorldScene* keep_scene = keep[0]->world_scene;
  ASSERT_NE(keep_scene, nullptr);
  const D3DVECTOR at = keep[0]->position;

  look_at(at.x, at.y + 100, at.z + 100);
  ASSERT_TRUE(frames_until([&] { return keep_scene->state != WorldScene::UNLOADED; }, 200));
  frame();
  frame();
  for (Unit* u : keep) {
    SCOPED_TRACE(u->name);
    EXPECT_EQ(u->in_scene, 1);
    ASSERT_NE(u->actor, nullptr);
    EXPECT_NE(u->actor->sector, nullptr);
    EXPECT_GT(u->actor->pose_count, 0u);  // posed only when drawn
    const Item* right = item_array[u->right_hand_item];
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->actor->sector, u->actor->sector);
  }
  const std::vector<uint32_t> before = read_front(render_device.device);

  // Far to the east the keep's scene is released, and its units are hidden with it.
  look_at(29000, 16000, 300);
  ASSERT_TRUE(frames_until([&] { return keep_scene->state == WorldScene::UNLOADED; }, 300));
  frame();
  for (Unit* u : keep) {
    SCOPED_TRACE(u->name);
    EXPECT_EQ(u->in_scene, 0);
    EXPECT_EQ(u->actor, nullptr);
    EXPECT_EQ(u->scene_sector, nullptr);
    EXPECT_EQ(u->selection_circle, nullptr);
    EXPECT_EQ(u->right_hand_item, 0);
    EXPECT_EQ(u->world_scene, keep_scene);  // still listed in the scene it stands in
  }
  const std::vector<uint32_t> away = read_front(render_device.device);

  // Back at the keep the scene loads and its units stand again, weapons in hand.
  look_at(at.x, at.y + 100, at.z + 100);
  ASSERT_TRUE(frames_until([&] { return keep_scene->state != WorldScene::UNLOADED; }, 300));
  frame();
  frame();
  for (Unit* u : keep) {
    SCOPED_TRACE(u->name);
    EXPECT_EQ(u->in_scene, 1);
    ASSERT_NE(u->actor, nullptr);
    EXPECT_GT(u->actor->pose_count, 0u);
    EXPECT_NE(item_array[u->right_hand_item], nullptr);
  }
  const std::vector<uint32_t> back = read_front(render_device.device);

  save_test_frame("unit_streaming",
                  contact_sheet({before.data(), away.data(), back.data()}, SCREEN_W, SCREEN_H, 2, 3));
}

}  // namespace
