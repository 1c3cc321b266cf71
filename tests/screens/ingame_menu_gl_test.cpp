// The in-game menu over play, drawn over the sample data and compared with the reference beside
// this test: the command column on the wood, with no stray frame across the commands and no
// square in the top left corner.
#include <SDL.h>

#include "flow/battle.h"
#include "screens/in_game_menu_background.h"
#include "screens/ingame_menu_interface.h"
#include "tests/support/program_run.h"

namespace {

class IngameMenuGl : public ProgramRun {};

TEST_F(IngameMenuGl, TheMenuOverPlayMatchesItsReference) {
  // New Game at the third difficulty as the main menu opens (the walk through the menu has its own
  // tests), the load passed as on a slower machine.
  ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
  ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
  ASSERT_TRUE(skim_until([] { return sys.current_state == AppState::playing; }, 2000)) << "into play";
  if (!battle.is_running()) battle.state = Battle::STATE_RUNNING;
  ASSERT_NO_FATAL_FAILURE(move_mouse(960, 740));
  escape();
  ASSERT_TRUE(frames_until(
      [] {
        const IngameMenuInterface& m = ingame_menu_interface;
        return m.is_active() && m.opening == 0 && !m.closing && in_game_menu_background.is_in() &&
               m.at_rest();
      },
      120));
  frames(30);
  const PngImage menu = front();
  save_test_frame("in_game_menu_reference", menu);
  expect_matches_reference(half_size(menu), source_dir() / "tests/screens/fixtures/in_game_menu.png", 100,
                           2.0);

  // Out of play the way a player leaves it.
  ASSERT_NO_FATAL_FAILURE(click_at(512, 114 + 68 * IngameMenuInterface::MAIN_MENU + 30));
  key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::main_menu; }, 200));
}

}  // namespace
