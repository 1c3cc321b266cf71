// The command view's see-through walls on the OpenGL backend, in the sample's scenario 5: with the
// keep's wall in the middle of the command view it turns half transparent and the ground behind
// shows through; the same view with the wall's type made solid draws it whole. The frames are
// written as PNG beside the test output.
#include <algorithm>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "control/player_controller.h"
#include "data/item_res.h"
#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/sys.h"
#include "foundation/misc.h"
#include "game/game_date.h"
#include "items/item.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "platform/gpu/gpu.h"
#include "tests/support/png_image.h"
#include "tests/support/program_run.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;

class CommandSeeThroughGlTest : public ProgramRun {
 protected:
  CommandSeeThroughGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~CommandSeeThroughGlTest() override {
    battle.end(0);
    game_info.time_of_day = 0.0f;
  }
};

int luminance(uint32_t p) {
  return int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
}

// Pixels that differ clearly between two frames within a square around (x, y).
int changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x, int y, int r) {
  int n = 0;
  for (int yy = std::max(0, y - r); yy <= std::min(SCREEN_H - 1, y + r); ++yy)
    for (int xx = std::max(0, x - r); xx <= std::min(SCREEN_W - 1, x + r); ++xx) {
      const size_t i = size_t(yy) * SCREEN_W + size_t(xx);
      n += std::abs(luminance(a[i]) - luminance(b[i])) > 12;
    }
  return n;
}

TEST_F(CommandSeeThroughGlTest, TheKeepsWallInTheMiddleOfTheCommandViewTurnsSeeThrough) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  battle.start(5, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  const int32_t wall_no = item_array.find_by_code("WALL");
  ASSERT_GT(wall_no, 0);
  Item& wall = *item_array[wall_no];
  ItemInfo* type = item_res.get(wall.item_type);
  ASSERT_NE(type, nullptr);
  ASSERT_EQ(type->can_be_transparent, 1) << "the sample's wall may turn see-through";

  ASSERT_TRUE(frames_until(
      [] {
        player_controller.set_mode(PlayerController::COMMAND_MODE);
        return player_controller.mode == PlayerController::COMMAND_MODE;
      },
      100));
  ASSERT_TRUE(frames_until([] { return player_controller.rts_phase == PlayerController::RTS_COMMAND; }, 200));
  // The view straight onto the wall, from the south.
  CameraMotion& motion = camera_manager.camera(PlayerController::RTS_CAMERA_MODE);
  CameraView view = motion.get_target();
  view.target = wall.position;
  view.heading = float(std::numbers::pi / 2);
  view.distance = 900.0f;
  motion.start(view, view, Misc::now_ms());
  ASSERT_NO_FATAL_FAILURE(move_mouse(850, 560));
  ASSERT_TRUE(frames_until([&] { return wall.actor && wall.actor->see_through; }, 100));
  frames(3);
  EXPECT_TRUE(motion.is_see_through(wall.actor));
  const std::vector<uint32_t> through = read_front(render_device.device);

  // The same view with the wall's type solid: the next pass restores it.
  type->can_be_transparent = 0;
  ASSERT_TRUE(frames_until([&] { return !wall.actor->see_through; }, 10));
  frames(3);
  const std::vector<uint32_t> solid = read_front(render_device.device);
  type->can_be_transparent = 1;
  save_test_frame("command_see_through",
                  contact_sheet({through.data(), solid.data()}, SCREEN_W, SCREEN_H, 1, 2));

  int32_t x = 0, y = 0;
  ASSERT_TRUE(main_camera.project_point(D3DVECTOR{wall.position.x, wall.position.y, wall.position.z + 100.0f},
                                        x, y, nullptr));
  EXPECT_GT(changed(through, solid, x, y, 40), 400) << "the wall shows the ground through it";
  EXPECT_EQ(motion.see_through_count, 0);
}

}  // namespace
