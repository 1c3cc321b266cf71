// The program's code over the sample data, headless, frame by frame on a steady clock with input
// replayed through the window system's event queue: boot, the main menu, New Game and a difficulty,
// the load screen whose bar rises with the real loading steps of the sample scenario, then the
// playing state drawing the valley through the camera manager's camera. The valley frame is kept
// as PNG and matches the reference beside this test; closing the window ends the run.
#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "foundation/frame_timer.h"
#include "game/config.h"
#include "media/mouse_key.h"
#include "platform/window/os_window.h"
#include "screens/main_menu_interface.h"
#include "screens/scenario_load_interface.h"
#include "script/script.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/png_image.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

namespace {

std::vector<int> progress_seen;

class NewGameRun : public ProgramRun {
 protected:
  ~NewGameRun() override { battle.trace = nullptr; }
};

TEST_F(NewGameRun, NewGameLoadsTheSampleScenarioAndPlaysInTheValley) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(
      frames_until([] { return sys.current_state == AppState::main_menu && main_menu_interface.shown; }, 20));
  move_mouse(960, 700, false);
  ASSERT_TRUE(frames_until(
      [] {
        const MainMenuInterface& m = main_menu_interface;
        return m.shown && !m.busy && m.quit_button.x1 == 0 &&
               m.pictures[MainMenuInterface::ZERA].alpha == 1.0f;
      },
      600))
      << "the menu assembles";
  // New Game, then the third difficulty.
  move_mouse(330, 260, false);
  click();
  ASSERT_TRUE(frames_until(
      [] { return main_menu_interface.difficulty_menu && main_menu_interface.back_button.x1 == 0; }, 300));
  frame();
  move_mouse(330, 350, false);
  click();
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::scenario_loading; }, 600));
  EXPECT_EQ(battle.state, Battle::STATE_COMPILED) << battle.error;
  EXPECT_EQ(game.scenario.number, 1);

  // The bar shows the real steps: each progress step as the load screen holds it.
  progress_seen.clear();
  battle.trace = [](const char* step) {
    if (std::string(step).rfind("progress", 0) == 0 || std::string(step) == "music tick")
      progress_seen.push_back(scenario_load_interface.percent);
  };
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::playing; }, 800)) << battle.error;
  battle.trace = nullptr;
  ASSERT_FALSE(progress_seen.empty());
  for (size_t i = 1; i < progress_seen.size(); ++i) EXPECT_GE(progress_seen[i], progress_seen[i - 1]);
  EXPECT_EQ(progress_seen.front(), 0);
  EXPECT_EQ(progress_seen.back(), 100);
  std::set<int> distinct(progress_seen.begin(), progress_seen.end());
  EXPECT_EQ(distinct, (std::set<int>{0, 5, 15, 96, 100}));
  EXPECT_TRUE(battle.is_running());
  EXPECT_TRUE(captured_boxes().empty())
      << "both parts' scripts compile silently: " << captured_boxes()[0].text;
  ASSERT_NE(game.scenario.current_part()->script, nullptr);
  EXPECT_EQ(game.scenario.current_part()->script->name(), "s01_p1");

  // The valley: ground and sky in many colours.
  frame();
  frame();
  const PngImage valley = front();
  save_test_frame("new_game_valley", valley);
  std::set<uint32_t> colours;
  for (uint32_t p : valley.pixels) colours.insert(p & 0xFFFFFF);
  EXPECT_GT(colours.size(), 500u);
  expect_matches_reference(half_size(valley), source_dir() / "tests/app/fixtures/new_game_valley.png", 50,
                           3.0);

  // Closing the window ends the run through the quit confirmation.
  win::post_message(sys.hwnd, win::MSG_CLOSE);
  win::Msg msg;
  while (win::peek_message(msg)) win::dispatch_message(msg);
  EXPECT_EQ(sys.quit_request, 1);
  ASSERT_TRUE(frames_until([] { return sys.quit != 0; }, 100));
}

TEST_F(NewGameRun, AScriptWithAMistakeStopsNewGameAtTheMainMenu) {
  // The copy of the sample data: part 1's script breaks off in its third line.
  write_file(dir / "SCRIPT/SCENARIO/s01_p1.SCE", "\"s01_p1\"\r\n{\r\n  GOTO 2\r\n}\r\n");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(frames_until([] { return menu_ready(); }, 600)) << "the menu assembles";
  move_mouse(960, 700, false);
  move_mouse(330, 260, false);
  click();
  ASSERT_TRUE(frames_until(
      [] { return main_menu_interface.difficulty_menu && main_menu_interface.back_button.x1 == 0; }, 300));
  frame();
  move_mouse(330, 350, false);
  click();
  ASSERT_TRUE(frames_until([] { return !captured_boxes().empty(); }, 600)) << "the mistake is shown";
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::main_menu; }, 300));
  frames(5);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("SCRIPT\\SCENARIO\\s01_p1.SCE line:3 Expecting ':' after Goto."),
            std::string::npos)
      << captured_boxes()[0].text;
  EXPECT_FALSE(battle.is_running());
  EXPECT_EQ(game.world_loaded, 0);

  // The program quits normally from there.
  win::post_message(sys.hwnd, win::MSG_CLOSE);
  win::Msg msg;
  while (win::peek_message(msg)) win::dispatch_message(msg);
  EXPECT_EQ(sys.quit_request, 1);
  ASSERT_TRUE(frames_until([] { return sys.quit != 0; }, 100));
}

}  // namespace
