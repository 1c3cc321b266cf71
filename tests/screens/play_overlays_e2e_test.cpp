// The screens laid over play, driven like a player: a game saved, left for the main menu and loaded
// again answers the game-menu key and the camera keys as a fresh one does; the option menu opened
// in play stands the game still, is drawn, and gives the clock back when it closes; the question of
// the in-game menu warns of lost play only when there is some.
#include <SDL.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "flow/battle.h"
#include "foundation/frame_clock.h"
#include "foundation/text_interf.h"
#include "game/config.h"
#include "gui/arrow_slider.h"
#include "gui/combo_box.h"
#include "screens/generic_popup_interface.h"
#include "screens/in_game_menu_background.h"
#include "screens/ingame_menu_interface.h"
#include "screens/interface_switcher.h"
#include "screens/option_menu_interface.h"
#include "screens/quit_interface.h"
#include "screens/save_menu_interface.h"
#include "tests/support/program_run.h"

namespace {

constexpr int ENTRY_X = 330;
int entry_y(int row) {
  return 224 + 76 * row + 36;
}
enum Entry { NEW_GAME = 0, LOAD = 1 };
int command_y(int k) {
  return 114 + 68 * k + 30;
}

// The mean difference per channel between a save's preview picture and a frame, sampled as the
// preview samples it.
double preview_distance(const std::string& bmp, const PngImage& frame) {
  constexpr int W = 320, H = 240, ROW = 512 * 3;
  double sum = 0;
  for (int y = 0; y < H; ++y) {
    const int sy = (2 * y + 1) * frame.height / (2 * H);
    const auto* row = reinterpret_cast<const uint8_t*>(bmp.data()) + 54 + static_cast<size_t>(255 - y) * ROW;
    for (int x = 0; x < W; ++x) {
      const int sx = (2 * x + 1) * frame.width / (2 * W);
      const uint32_t p = frame.at(sx, sy);
      sum += std::abs(int(row[x * 3 + 2]) - int(p >> 16 & 255)) +
             std::abs(int(row[x * 3 + 1]) - int(p >> 8 & 255)) + std::abs(int(row[x * 3]) - int(p & 255));
    }
  }
  return sum / (3.0 * W * H);
}

class PlayOverlays : public ProgramRun {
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
  static bool save_menu_ready() { return save_menu_interface.is_active() && save_menu_interface.slide == 1; }
  void wait_for_play() {
    frames_until(
        [] {
          return sys.current_state == AppState::scenario_loading || sys.current_state == AppState::playing;
        },
        600);
    pass_load_screen_opening();
    ASSERT_TRUE(skim_until([] { return sys.current_state == AppState::playing; }, 2000)) << "into play";
    // Entering a part does not yet mark it running: the menu keys of play answer only while it runs.
    if (!battle.is_running()) battle.state = Battle::STATE_RUNNING;
    frames(3);
  }
  void new_game() {
    ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
    ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
    ASSERT_NO_FATAL_FAILURE(wait_for_play());
  }
  // The left arrow held for ten frames; answers whether the view moved.
  bool arrow_moves_camera() {
    // The part's hero is let go: the free camera takes the arrows.
    player_controller.set_controlled_unit(0);
    frames(2);
    const CameraView before = main_camera.current_view();
    key_event(SDL_SCANCODE_LEFT, true);
    frames(10);
    key_event(SDL_SCANCODE_LEFT, false);
    frames(2);
    const CameraView after = main_camera.current_view();
    return after.heading != before.heading || after.target.x != before.target.x ||
           after.target.z != before.target.z;
  }
  // Brightness summed over a rectangle.
  static int lit_sum(const PngImage& image, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        const uint32_t p = image.at(x, y);
        n += int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
      }
    return n;
  }
  bool game_menu_answers_escape_now() {
    escape();
    const bool opened = frames_until(game_menu_ready, 120);
    escape();
    frames_until([] { return !in_game_menu_background.is_active(); }, 120);
    return opened;
  }
  // The window closed in play: the quit screen ends the run.
  void leave_by_closing_window() {
    win::post_message(sys.hwnd, win::MSG_CLOSE);
    win::Msg msg;
    while (win::peek_message(msg)) win::dispatch_message(msg);
    ASSERT_TRUE(frames_until([] { return sys.quit != 0; }, 200));
  }
  // Escape in play: the in-game menu comes up; Escape again closes it.
  void game_menu_answers_escape() {
    escape();
    ASSERT_TRUE(frames_until(game_menu_ready, 120)) << "Escape opens the in-game menu";
    escape();
    ASSERT_TRUE(frames_until([] { return !ingame_menu_interface.is_active(); }, 120));
    ASSERT_TRUE(frames_until([] { return !in_game_menu_background.is_active(); }, 120));
    EXPECT_EQ(sys.game_running, 1);
    EXPECT_FLOAT_EQ(sys.game_speed, 1.0f);
  }
  void type_name(const char* text) {
    for (const char* p = text; *p; ++p) key(SDL_Scancode(SDL_SCANCODE_A + (*p - 'a')), SDL_Keycode(*p));
  }
  // Main Menu of the in-game menu: the question it asks.
  std::string ask_main_menu() {
    click_at(512, command_y(IngameMenuInterface::MAIN_MENU));
    EXPECT_EQ(ingame_menu_interface.question, IngameMenuInterface::ASK_MAIN_MENU);
    return generic_popup_interface.text;
  }
};

// New Game, Esc, save as "first", Main Menu, OK, Load Game, "first", Load: the loaded game answers
// Escape and the arrow keys, and nothing of the first game's menus is left over.
TEST_F(PlayOverlays, AGameLoadedAfterTheMainMenuAnswersItsKeys) {
  ASSERT_NO_FATAL_FAILURE(new_game());
  EXPECT_TRUE(arrow_moves_camera()) << "the arrow keys move the camera in a new game";
  const std::string lost = text_interf.get_text("IGAMEMNU", 10);
  frames(3);
  const PngImage play = front();

  escape();
  ASSERT_TRUE(frames_until(game_menu_ready, 120));
  // Nothing saved yet: the question warns of the lost game; Escape answers cancel.
  EXPECT_NE(ask_main_menu().find(lost), std::string::npos);
  escape();
  ASSERT_EQ(ingame_menu_interface.question, IngameMenuInterface::NO_QUESTION);

  ASSERT_NO_FATAL_FAILURE(click_at(512, command_y(IngameMenuInterface::SAVE)));
  ASSERT_TRUE(frames_until(save_menu_ready, 300));
  frames(15);
  ASSERT_NO_FATAL_FAILURE(click_button(save_menu_interface.text_buttons[SaveMenuInterface::NEW]));
  ASSERT_EQ(save_menu_interface.step, SaveMenuInterface::NAMING);
  frames(15);
  const PngImage naming = front();
  type_name("first");
  key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  ASSERT_EQ(save_menu_interface.saved_games(), 1);
  // The preview beside the save is the last play frame, not the menu over it.
  {
    std::string bmp;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "SAVE"))
      if (e.path().extension() == ".BMP") bmp = read_file(e.path());
    ASSERT_EQ(bmp.size(), 54u + 512 * 256 * 3) << "a preview beside the save";
    const double to_play = preview_distance(bmp, play), to_menu = preview_distance(bmp, naming);
    save_test_frame("save_preview_play", play);
    EXPECT_LT(to_play, 25.0) << "against the menu: " << to_menu;
    EXPECT_GT(to_menu, 4 * to_play);
  }
  frames(30);
  escape();
  ASSERT_TRUE(frames_until(game_menu_ready, 300));

  // Straight after the save nothing is lost: the question does not say so.
  const std::string asked = ask_main_menu();
  EXPECT_EQ(asked.find(lost), std::string::npos) << asked;
  EXPECT_NE(asked.find(text_interf.get_text("IGAMEMNU", 11)), std::string::npos) << asked;
  key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  ASSERT_TRUE(quit_interface.is_active());
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::main_menu; }, 200));
  ASSERT_NO_FATAL_FAILURE(wait_for_menu());
  // Leaving play leaves nothing behind for the next game.
  EXPECT_EQ(sys.game_running, 1);
  EXPECT_FLOAT_EQ(sys.game_speed, 1.0f);
  EXPECT_EQ(interface_switcher.current, 0);
  EXPECT_EQ(interface_switcher.pending, 0);
  EXPECT_EQ(ingame_menu_interface.paused, 0);
  EXPECT_FALSE(ingame_menu_interface.is_active());
  EXPECT_FALSE(in_game_menu_background.is_active());

  choose(LOAD);
  ASSERT_TRUE(frames_until(save_menu_ready, 600));
  frames(15);
  ASSERT_STREQ(save_menu_interface.slots[0].caption, "first");
  ASSERT_NO_FATAL_FAILURE(click_button(save_menu_interface.slots[0]));
  frames(15);
  ASSERT_NO_FATAL_FAILURE(click_button(save_menu_interface.text_buttons[SaveMenuInterface::LOAD]));
  ASSERT_NO_FATAL_FAILURE(wait_for_play());
  EXPECT_EQ(battle.resume_count, 1);

  ASSERT_NO_FATAL_FAILURE(game_menu_answers_escape());
  EXPECT_TRUE(arrow_moves_camera()) << "the arrow keys move the camera in the loaded game";
  // Once the clock has run, the warning is back.
  frames(5);
  escape();
  ASSERT_TRUE(frames_until(game_menu_ready, 120));
  EXPECT_NE(ask_main_menu().find(lost), std::string::npos);
  escape();
  escape();
  leave_by_closing_window();
}

// In play, Options from the in-game menu: the game stands still under the drawn menu; a volume
// changed, the menu left, the in-game menu comes back; closed, the clock runs again and nothing of
// the option frame is left. The options key opens and closes the menu straight from play.
TEST_F(PlayOverlays, OptionsInPlayPauseAndGiveTheGameBack) {
  ASSERT_NO_FATAL_FAILURE(new_game());
  OptionMenuInterface& m = option_menu_interface;
  auto categories_settled = [] {
    const int o = OptionMenuInterface::offset();
    return m.is_active() && m.page == OptionMenuInterface::CATEGORIES && m.category[3]->y1 == o + 560 &&
           m.category[0]->y1 == o + 320 && m.category[0]->alpha >= 1.0f && m.leave_button->alpha >= 1.0f &&
           in_game_menu_background.is_in();
  };
  auto clock_runs = [this] {
    const uint32_t before = frame_clock.game_ms;
    frames(3);
    return frame_clock.game_ms != before;
  };
  frames(5);
  const PngImage play = front();

  escape();
  ASSERT_TRUE(frames_until(game_menu_ready, 120));
  ASSERT_NO_FATAL_FAILURE(click_at(512, command_y(IngameMenuInterface::OPTIONS)));
  ASSERT_TRUE(frames_until(categories_settled, 300)) << "the option menu opens in the frame";
  EXPECT_EQ(m.from_in_game_menu, 1);
  EXPECT_EQ(sys.game_running, 0);
  EXPECT_FALSE(clock_runs()) << "the game stands still under the menu";
  frame();
  const PngImage menu = front();
  save_test_frame("option_menu_in_play", menu);
  int changed = 0;
  for (size_t i = 0; i < menu.pixels.size(); i += 5) changed += menu.pixels[i] != play.pixels[i];
  EXPECT_GT(changed, int(menu.pixels.size() / 5 / 2)) << "the option menu is drawn over play";

  // The music volume, by a press in the middle of its track.
  ASSERT_NO_FATAL_FAILURE(click_button(*m.category[1]));
  ASSERT_EQ(m.page, OptionMenuInterface::SOUND);
  const ArrowSlider& music = *m.sound.rows[0].slider;
  ASSERT_TRUE(frames_until([&] { return !music.motion.running && music.alpha >= 1.0f; }, 300));
  frames(5);
  ASSERT_NO_FATAL_FAILURE(click_at(music.x1 + 80 + 150, music.y1 + 24));
  EXPECT_EQ(config.music_volume, 50);
  escape();
  ASSERT_TRUE(frames_until(categories_settled, 300));

  // Leaving goes back to the in-game menu, the game still paused.
  escape();
  ASSERT_TRUE(frames_until(game_menu_ready, 300)) << "the in-game menu comes back";
  EXPECT_FALSE(m.is_active());
  EXPECT_EQ(sys.game_running, 0);
  escape();
  ASSERT_TRUE(frames_until([] { return !in_game_menu_background.is_active(); }, 300));
  EXPECT_EQ(sys.game_running, 1);
  EXPECT_FLOAT_EQ(sys.game_speed, 1.0f);
  EXPECT_TRUE(clock_runs());
  EXPECT_EQ(interface_switcher.current, 0);

  // The options key: straight from play and back.
  key(SDL_SCANCODE_F4, SDLK_F4);
  ASSERT_TRUE(m.is_active()) << "the options key opens the menu";
  EXPECT_EQ(m.from_in_game_menu, 0);
  EXPECT_EQ(sys.game_running, 0);
  ASSERT_TRUE(frames_until(categories_settled, 300));
  key(SDL_SCANCODE_F4, SDLK_F4);
  ASSERT_TRUE(frames_until([] { return !m.is_active() && !in_game_menu_background.is_active(); }, 300));
  EXPECT_FALSE(ingame_menu_interface.is_active());
  EXPECT_EQ(sys.game_running, 1);
  EXPECT_FLOAT_EQ(sys.game_speed, 1.0f);
  EXPECT_TRUE(clock_runs());
  EXPECT_EQ(interface_switcher.current, 0);
  frames(2);
  const PngImage after = front();
  save_test_frame("option_menu_in_play_closed", after);
  changed = 0;
  for (size_t i = 0; i < after.pixels.size(); i += 5) changed += after.pixels[i] != menu.pixels[i];
  EXPECT_GT(changed, int(after.pixels.size() / 5 / 2)) << "the option frame is gone";
  EXPECT_TRUE(game_menu_answers_escape_now());
  leave_by_closing_window();
}

// The load list without saved games: one page saying so, and neither arrow of the page picker lit
// nor stepping anywhere.
TEST_F(PlayOverlays, NoSavedGamesDimsThePageArrows) {
  ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
  ASSERT_NO_FATAL_FAILURE(wait_for_menu());
  choose(LOAD);
  ASSERT_TRUE(frames_until(save_menu_ready, 600));
  frames(15);
  ComboBox& picker = save_menu_interface.page_picker;
  ASSERT_EQ(save_menu_interface.page_count, 0);
  EXPECT_FALSE(picker.right->flags.enabled);
  EXPECT_FALSE(picker.left->flags.enabled);
  ASSERT_NO_FATAL_FAILURE(move_mouse(20, 20));
  frame();
  const PngImage dimmed = front();
  save_test_frame("save_menu_no_saves_arrows", dimmed);
  const Button2D& right = *picker.right;
  const int dim = lit_sum(dimmed, right.x1, right.y1, right.x2, right.y2);
  picker.set_arrows_enabled(true);
  frame();
  const int lit_arrow = lit_sum(front(), right.x1, right.y1, right.x2, right.y2);
  picker.set_arrows_enabled(false);
  EXPECT_LT(dim * 2, lit_arrow) << "the next-page arrow is dimmed";
  EXPECT_GT(dim, 0) << "but still shown";
  // A press on it steps nowhere.
  ASSERT_NO_FATAL_FAILURE(click_button(right));
  EXPECT_EQ(picker.selected, 1);
  EXPECT_EQ(save_menu_interface.page, 0);
}

}  // namespace
