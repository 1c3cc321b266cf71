// The program started in the test world (application state 2): the sample valley fills the frame,
// and a key replayed through the window system's event queue turns the free camera. Also the real
// program asked for the test world on its command line.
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
#include "flow/wiring.h"
#include "foundation/frame_timer.h"
#include "game/config.h"
#include "media/mouse_key.h"
#include "platform/window/os_window.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/png_image.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"
#include "tests/support/x_display.h"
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
