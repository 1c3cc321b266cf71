// Loading through the save menu as a player does. A saved game cut short on disk, as a full disk
// or a crash leaves it: picking it in the load menu shows an empty preview without a box, and
// loading it says in a box which file and section broke, with the player left in the load menu.
#include <SDL.h>

#include <filesystem>

#include "flow/battle.h"
#include "game/game_file.h"
#include "game/game_file_array.h"
#include "screens/in_game_menu_background.h"
#include "screens/ingame_menu_interface.h"
#include "screens/quit_interface.h"
#include "screens/save_menu_interface.h"
#include "tests/support/program_run.h"

namespace {

constexpr int ENTRY_X = 330;
int entry_y(int row) {
  return 224 + 76 * row + 36;
}
enum Entry { NEW_GAME = 0, LOAD = 1 };

class SaveMenuRun : public ProgramRun {
 protected:
  void wait_for_menu() {
    ASSERT_NO_FATAL_FAILURE(move_mouse(960, 700));
    ASSERT_TRUE(wait_until(menu_ready, 900)) << "the main menu assembles";
  }
  void choose(Entry entry) { ASSERT_NO_FATAL_FAILURE(click_at(ENTRY_X, entry_y(entry))); }
  static bool game_menu_ready() {
    const IngameMenuInterface& m = ingame_menu_interface;
    return m.is_active() && m.opening == 0 && !m.closing && in_game_menu_background.is_in() && m.at_rest();
  }
  void into_play() {
    ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
    ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::playing; }, 2000)) << "into play";
    if (!battle.is_running()) battle.state = Battle::STATE_RUNNING;
  }
  static bool load_menu_at_rest() {
    return sys.current_state == AppState::main_menu && save_menu_interface.is_active() &&
           save_menu_interface.load_mode == 1 && save_menu_interface.slide == 1;
  }
};

TEST_F(SaveMenuRun, ATruncatedSaveSaysWhyAndTheLoadMenuStays) {
  ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
  ASSERT_NO_FATAL_FAILURE(into_play());

  // A save of the running game, then only its first 5,000 bytes kept; no preview beside it.
  {
    GameFile slot;
    slot.set_path("SAVE\\zera0001.SAV");
    slot.set_title("zera");
    ASSERT_EQ(slot.save(), 1);
  }
  const std::filesystem::path file = dir.path() / "SAVE" / "zera0001.SAV";
  ASSERT_GT(std::filesystem::file_size(file), 5000u);
  std::filesystem::resize_file(file, 5000);
  ASSERT_FALSE(std::filesystem::exists(dir.path() / "SAVE" / "zera0001.BMP"));
  game_file_array.deinit();
  game_file_array.init();

  // Back to the main menu through the in-game menu.
  escape();
  ASSERT_TRUE(frames_until(game_menu_ready, 120));
  ASSERT_NO_FATAL_FAILURE(click_at(512, 114 + 68 * IngameMenuInterface::MAIN_MENU + 30));
  key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::main_menu; }, 200));
  ASSERT_NO_FATAL_FAILURE(wait_for_menu());

  choose(LOAD);
  ASSERT_TRUE(frames_until(load_menu_at_rest, 600));
  frames(15);
  ASSERT_STREQ(save_menu_interface.slots[0].caption, "zera");
  click_button(save_menu_interface.slots[0]);
  frames(5);
  ASSERT_EQ(save_menu_interface.selected, 1);
  // The preview's place, (601, 253) to (918, 490), lies inside its frame's border (5 picture pixels,
  // drawn twice as large) on every side.
  const Image2D& pic = save_menu_interface.picture_frame;
  EXPECT_LE(pic.x1 + 10, 601);
  EXPECT_LE(pic.y1 + 10, 253);
  EXPECT_GE(pic.x2 - 10, 918) << "the preview overhangs its frame on the right";
  EXPECT_GE(pic.y2 - 10, 490);
  EXPECT_TRUE(captured_boxes().empty())
      << "a missing preview is an empty one: " << (captured_boxes().empty() ? "" : captured_boxes()[0].text);

  click_button(save_menu_interface.text_buttons[SaveMenuInterface::LOAD]);
  ASSERT_TRUE(frames_until([] { return !captured_boxes().empty(); }, 900)) << "the load fails with a box";
  ASSERT_EQ(captured_boxes().size(), 1u);
  const std::string& text = captured_boxes()[0].text;
  EXPECT_NE(text.find("SAVE\\zera0001.SAV"), std::string::npos) << text;
  EXPECT_NE(text.find("section 4 (game)"), std::string::npos) << text;
  ASSERT_TRUE(frames_until(load_menu_at_rest, 900)) << "back in the load menu";
  EXPECT_FALSE(battle.is_running());
  EXPECT_EQ(captured_boxes().size(), 1u);
}

}  // namespace
