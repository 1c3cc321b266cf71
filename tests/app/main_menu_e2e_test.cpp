// The program's code over the sample data, headless, frame by frame on a steady clock with input
// replayed through the window system's event queue: from boot it reaches the assembled main menu,
// a click on "new game" and one on a difficulty lead through the taken-apart picture into the
// scenario load screen. The frames at the assembled menu and on the load screen are kept as PNG
// files; the menu frame matches the reference beside this test.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_timer.h"
#include "game/config.h"
#include "media/mouse_key.h"
#include "screens/main_menu_interface.h"
#include "screens/scenario_load_interface.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/png_image.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

namespace {

class MainMenuRun : public ProgramRun {
 protected:
  static bool assembled() {
    const MainMenuInterface& m = main_menu_interface;
    return sys.current_state == AppState::main_menu && m.shown && !m.busy && m.quit_button.x1 == 0 &&
           m.pictures[MainMenuInterface::STRIPE].alpha == 1.0f &&
           m.pictures[MainMenuInterface::ZERA].alpha == 1.0f;
  }
};

TEST_F(MainMenuRun, NewGameFromTheAssembledMenuLeadsIntoTheLoadScreen) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(
      frames_until([] { return sys.current_state == AppState::main_menu && main_menu_interface.shown; }, 20));
  ASSERT_NO_FATAL_FAILURE(move_mouse(960, 700));  // away from the buttons
  ASSERT_TRUE(frames_until(assembled, 600)) << "the menu assembles";
  frame();
  const PngImage menu = front();
  save_test_frame("main_menu_assembled", menu);
  // The black backdrop is covered: the picture is there.
  int lit = 0;
  for (uint32_t p : menu.pixels) lit += (p & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 1024 * 768 / 2);
  expect_matches_reference(half_size(menu), source_dir() / "tests/app/fixtures/main_menu_assembled.png", 100,
                           2.0);

  // New game, then the difficulty column slides in.
  ASSERT_NO_FATAL_FAILURE(move_mouse(330, 260));
  click();
  ASSERT_TRUE(frames_until(
      [] { return main_menu_interface.difficulty_menu && main_menu_interface.back_button.x1 == 0; }, 300));
  frame();
  EXPECT_EQ(main_menu_interface.new_game_button.x1, MainMenuInterface::OUT_X);
  // The third difficulty (rows 328 to 376).
  ASSERT_NO_FATAL_FAILURE(move_mouse(330, 350));
  click();
  EXPECT_EQ(main_menu_interface.difficulty_chosen[2], 1);
  const int starts = battle.start_count;
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::scenario_loading; }, 600))
      << "the picture is taken apart";
  EXPECT_EQ(battle.start_count, starts + 1);
  EXPECT_EQ(config.difficulty, 2);
  EXPECT_EQ(game.scenario.number, 1);
  EXPECT_FALSE(main_menu_interface.shown);

  // The load screen's title cards, then the bar.
  ASSERT_TRUE(frames_until([] { return scenario_load_interface.phase >= LoadScreenPhase::loaded; }, 400));
  frame();
  const PngImage loading = front();
  save_test_frame("scenario_load_screen", loading);
  EXPECT_NE(loading.at(512, 400) & 0xFFFFFF, 0u) << "the scenario picture shows";
  EXPECT_EQ(battle.enter_count, 1);
}

}  // namespace
