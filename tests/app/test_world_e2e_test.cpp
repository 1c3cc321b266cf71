// The program started in the test world (application state 2): the sample valley fills the frame,
// a key replayed through the window system's event queue turns the free camera, and the test
// soldier stands before the camera with a sword in each hand (matched with a reference picture).
// Also the real program asked for the test world on its command line.
#include <SDL.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/test_world.h"
#include "flow/wiring.h"
#include "foundation/frame_timer.h"
#include "game/config.h"
#include "items/item_array.h"
#include "media/mouse_key.h"
#include "models/actor.h"
#include "platform/window/os_window.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/png_image.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"
#include "tests/support/x_display.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/light_system.h"

namespace {

namespace fs = std::filesystem;

class TestWorldRun : public ProgramRun {
 protected:
  void start() { ASSERT_NO_FATAL_FAILURE(ProgramRun::start(AppState::test_world)); }
  static std::vector<uint32_t> front() { return read_front(render_device.device); }
  static size_t colours(const std::vector<uint32_t>& f) {
    std::set<uint32_t> seen;
    for (size_t i = 0; i < f.size(); i += 7) seen.insert(f[i] & 0xF0F0F0);
    return seen.size();
  }
};

TEST_F(TestWorldRun, TheValleyShowsAndAReplayedKeyTurnsTheCamera) {
  ASSERT_NO_FATAL_FAILURE(start());
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_EQ(sys.current_state, AppState::test_world);
  EXPECT_EQ(light_system.current.name_text(), "Noon");
  const std::vector<uint32_t> first = front();
  save_test_frame("test_world_start", PngImage{1024, 768, first});
  EXPECT_GT(colours(first), 40u) << "the valley, not a flat picture";
  const CameraView before = main_camera.current_view();

  // The left arrow held for ten frames turns the view a degree a frame.
  ASSERT_NO_FATAL_FAILURE(key_event(SDL_SCANCODE_LEFT, true));
  for (int i = 0; i < 10; ++i) frame();
  ASSERT_NO_FATAL_FAILURE(key_event(SDL_SCANCODE_LEFT, false));
  frame();
  frame();
  const CameraView after = main_camera.current_view();
  EXPECT_NEAR(after.heading - before.heading, 10.0f * 0.017453292f, 3.0f * 0.017453292f);
  EXPECT_EQ(after.target.x, before.target.x);
  const std::vector<uint32_t> turned = front();
  save_test_frame("test_world_turned", PngImage{1024, 768, turned});
  size_t changed = 0;
  for (size_t i = 0; i < turned.size(); i += 7) changed += (turned[i] != first[i]);
  EXPECT_GT(changed, turned.size() / 7 / 4);
  sys.change_state(AppState::none);
}

TEST_F(TestWorldRun, TheSoldierStandsWithASwordInEachHand) {
  ASSERT_NO_FATAL_FAILURE(start());
  for (int i = 0; i < 5; ++i) frame();
  Unit* soldier = unit_array[unit_array.main_character];
  ASSERT_NE(soldier, nullptr);
  EXPECT_EQ(soldier->unit_type, 1);
  EXPECT_EQ(soldier->world, test_world());
  ASSERT_EQ(soldier->in_scene, 1);
  ASSERT_NE(soldier->actor, nullptr);
  EXPECT_NE(soldier->actor->sector, nullptr);
  for (const int16_t hand : {soldier->right_hand_item, soldier->left_hand_item}) {
    const Item* item = item_array[hand];
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->item_type, 1);
    ASSERT_NE(item->actor, nullptr);
    EXPECT_EQ(item->actor->sector, soldier->actor->sector);
    EXPECT_TRUE(item->actor->is_visible());
  }
  const PngImage seen{1024, 768, front()};
  save_test_frame("test_world_soldier", seen);
  expect_matches_reference(half_size(seen), source_dir() / "tests/app/fixtures/test_world_soldier.png", 50,
                           3.0);

  // Leaving the test world keeps the soldier, out of the world that goes.
  const int16_t recno = unit_array.main_character;
  sys.change_state(AppState::none);
  ASSERT_NE(unit_array[recno], nullptr);
  EXPECT_EQ(unit_array[recno]->world, nullptr);
  EXPECT_EQ(unit_array[recno]->actor, nullptr);
}

TEST(TestWorldProgram, TheCommandLineStartsInTheTestWorld) {
  TempDir dir;
  fs::copy(sample_data_dir(), dir.path(), fs::copy_options::recursive);
  const CommandResult r = run_command("cd '" + dir.path().string() + "' && env TESS_TRACE_STATES=1 '" +
                                      (bin_dir() / "tessarine").string() + "' --test-world --frames 20");
  ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
  // The first state switch goes to the test world; the intro never comes.
  const size_t first = r.out.find("state ");
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(first, 8), "state 2\n") << r.out;
  EXPECT_EQ(r.out.find("state 14"), std::string::npos) << r.out;
}

}  // namespace
