// Every way in and out of the main menu and of play, driven like a player under the offscreen
// driver: the intro skipped with keys, the credits and back, the load list and back, the quit
// screen to the end of the run; and a new game into play, Escape for the in-game menu, back to the
// main menu through its question, and out.
#include <SDL.h>

#include <cmath>
#include <functional>
#include <utility>

#include "flow/battle.h"
#include "foundation/text_interf.h"
#include "media/video_reader.h"
#include "screens/credits_interface.h"
#include "screens/generic_popup_interface.h"
#include "screens/in_game_menu_background.h"
#include "screens/ingame_menu_interface.h"
#include "screens/interface_switcher.h"
#include "screens/intro_interface.h"
#include "screens/option_menu_interface.h"
#include "screens/quit_interface.h"
#include "screens/save_menu_interface.h"
#include "tests/support/program_run.h"

namespace {

// The main menu's column: the entries' rows (top 224, 76 apart, 72 high).
constexpr int ENTRY_X = 330;
int entry_y(int row) {
  return 224 + 76 * row + 36;
}
enum Entry { NEW_GAME = 0, LOAD = 1, OPTIONS = 2, CREDITS = 3, QUIT = 4 };

// Mean colour of a rectangle, channel by channel.
struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb mean_colour(const PngImage& image, int x1, int y1, int x2, int y2) {
  Rgb m;
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x, ++n) {
      const uint32_t p = image.at(x, y);
      m.r += (p >> 16) & 0xFF;
      m.g += (p >> 8) & 0xFF;
      m.b += p & 0xFF;
    }
  m.r /= n;
  m.g /= n;
  m.b /= n;
  return m;
}
double colour_distance(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

class MenuWays : public ProgramRun {
 protected:
  void wait_for_menu() {
    ASSERT_NO_FATAL_FAILURE(move_mouse(960, 700));
    ASSERT_TRUE(wait_until(menu_ready, 900)) << "the main menu assembles";
  }
  void choose(Entry entry) { ASSERT_NO_FATAL_FAILURE(click_at(ENTRY_X, entry_y(entry))); }
  // The in-game menu up, its buttons at rest.
  static bool game_menu_ready() {
    const IngameMenuInterface& m = ingame_menu_interface;
    return m.is_active() && m.opening == 0 && !m.closing && in_game_menu_background.is_in() && m.at_rest();
  }
};

TEST_F(MenuWays, IntroCreditsLoadAndQuit) {
  ASSERT_NO_FATAL_FAILURE(start(AppState::intro));
  // A key during the logo movie goes straight to the intro movie, another ends the intro.
  ASSERT_TRUE(frames_until([] { return intro_interface.step == 1 && video_player.is_open; }, 60));
  key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  ASSERT_TRUE(frames_until([] { return intro_interface.step == 3 && video_player.is_open; }, 60));
  key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::main_menu; }, 30));
  EXPECT_FALSE(video_player.is_open);
  ASSERT_NO_FATAL_FAILURE(wait_for_menu());

  // Credits: the pictures scroll; Esc fades out to the menu.
  choose(CREDITS);
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::credits; }, 600));
  ASSERT_TRUE(credits_interface.active);
  frames(90);
  EXPECT_TRUE(credits_interface.pictures[0].motion.running) << "the first picture scrolls";
  EXPECT_GT(lit(front(), 300, 500, 720, 700), 1000);
  escape();
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::main_menu; }, 90));
  ASSERT_NO_FATAL_FAILURE(wait_for_menu());

  // Load opens the save menu in its load mode over the menu: no saved games, an empty list; Escape
  // (its Back) closes it and the menu comes back.
  const PngImage menu = front();
  choose(LOAD);
  ASSERT_TRUE(
      frames_until([] { return save_menu_interface.is_active() && save_menu_interface.slide == 1; }, 600));
  EXPECT_EQ(save_menu_interface.load_mode, 1);
  EXPECT_EQ(save_menu_interface.page, 0);
  EXPECT_EQ(save_menu_interface.page_count, 0);
  for (const Button2D& slot : save_menu_interface.slots) EXPECT_STREQ(slot.caption, "");
  // The page picker says there is nothing rather than "Page 0 of 0".
  ASSERT_EQ(save_menu_interface.page_picker.item_count(), 1);
  EXPECT_EQ(save_menu_interface.page_picker.item_name(1), text_interf.get_text("SAVEMENU", 26));
  EXPECT_EQ(save_menu_interface.page_picker.selected, 1);
  frames(15);
  EXPECT_EQ(save_menu_interface.text_buttons[SaveMenuInterface::BACK].alpha, 1.0f);
  EXPECT_EQ(save_menu_interface.text_buttons[SaveMenuInterface::NEW].alpha, 0.0f) << "no New when loading";
  const PngImage load_list = front();
  save_test_frame("save_menu_empty_load_list", load_list);
  // The panel lies over the menu's side columns, as it does in play: right of the column's edge
  // (x 836) the frame shows, not the column.
  EXPECT_GT(
      colour_distance(mean_colour(load_list, 850, 300, 890, 340), mean_colour(menu, 850, 300, 890, 340)), 24);
  EXPECT_GT(
      colour_distance(mean_colour(load_list, 140, 300, 180, 340), mean_colour(menu, 140, 300, 180, 340)), 24);
  escape();
  ASSERT_TRUE(frames_until([] { return !save_menu_interface.is_active(); }, 200));
  ASSERT_NO_FATAL_FAILURE(wait_for_menu());

  // Quit: the quit screen in its leaving mode, then the end of the run.
  choose(QUIT);
  ASSERT_TRUE(frames_until([] { return quit_interface.is_active(); }, 300));
  EXPECT_EQ(quit_interface.mode, 1);
  frames(10);
  EXPECT_GT(lit(front(), 0, 140, 1023, 620), 1024 * 480 * 6 / 10) << "the quit picture";
  ASSERT_TRUE(frames_until([] { return sys.quit != 0; }, 200));
  EXPECT_TRUE(captured_boxes().empty());
}

TEST_F(MenuWays, EscapeInPlayOpensTheGameMenuWhichLeadsBackToTheMainMenu) {
  ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
  ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
  ASSERT_TRUE(skim_until([] { return sys.current_state == AppState::playing; }, 2000)) << "into play";
  // Entering a part does not yet mark it running: the menu keys of play answer only while it runs.
  if (!battle.is_running()) battle.state = Battle::STATE_RUNNING;
  EXPECT_FLOAT_EQ(sys.game_speed, 1.0f);

  // Escape: the frame slides in, then the buttons; the game stands still meanwhile.
  escape();
  ASSERT_TRUE(ingame_menu_interface.is_active());
  EXPECT_EQ(sys.game_running, 0);
  EXPECT_FLOAT_EQ(sys.game_speed, 0.0f);
  ASSERT_TRUE(frames_until(game_menu_ready, 120));
  frame();
  const PngImage menu = front();
  save_test_frame("in_game_menu", menu);
  EXPECT_STREQ(in_game_menu_background.title, text_interf.get_text("IGAMEMNU", 15));
  for (int k = 0; k < IngameMenuInterface::COMMANDS; ++k)
    EXPECT_EQ(ingame_menu_interface.commands[k].y1, 114 + 68 * k);
  // The objective book and the message log are not built: dimmed.
  EXPECT_FALSE(ingame_menu_interface.commands[IngameMenuInterface::OBJECTIVES].flags.enabled);
  EXPECT_FALSE(ingame_menu_interface.commands[IngameMenuInterface::MESSAGE_LOG].flags.enabled);
  EXPECT_TRUE(ingame_menu_interface.commands[IngameMenuInterface::MAIN_MENU].flags.enabled);
  EXPECT_GT(lit(menu, 300, 140, 720, 640), 100000) << "the column of commands";

  // A click on a dimmed command does nothing.
  ASSERT_NO_FATAL_FAILURE(click_at(512, 114 + 68 * IngameMenuInterface::OBJECTIVES + 30));
  frames(5);
  EXPECT_TRUE(game_menu_ready());
  EXPECT_EQ(interface_switcher.pending, 0);

  // Escape on the idle menu closes it; play goes on at its speed.
  escape();
  ASSERT_TRUE(frames_until([] { return !ingame_menu_interface.is_active(); }, 120));
  EXPECT_FALSE(in_game_menu_background.is_active());
  EXPECT_EQ(sys.game_running, 1);
  EXPECT_FLOAT_EQ(sys.game_speed, 1.0f);

  // Again, and Save: the buttons slide out and the save menu opens in the frame, in its save mode;
  // its Back leads to the in-game menu again.
  escape();
  ASSERT_TRUE(frames_until(game_menu_ready, 120));
  ASSERT_NO_FATAL_FAILURE(click_at(512, 114 + 68 * IngameMenuInterface::SAVE + 30));
  ASSERT_TRUE(
      frames_until([] { return save_menu_interface.is_active() && save_menu_interface.slide == 1; }, 300));
  EXPECT_EQ(save_menu_interface.load_mode, 0);
  EXPECT_EQ(save_menu_interface.from_game_menu, 1);
  EXPECT_TRUE(in_game_menu_background.is_active());
  EXPECT_EQ(sys.game_running, 0);
  frames(15);
  const PngImage in_play = front();
  save_test_frame("save_menu_in_play", in_play);
  // The frame spans the slots and the details as one panel: above the picker the strip over the
  // slots' left end looks like the strip further right (a narrow banner there differs).
  const SaveMenuInterface& sm = save_menu_interface;
  EXPECT_EQ(sm.frame.x2 - sm.frame.x1 + 1, SaveMenuInterface::FRAME_W);
  EXPECT_LT(
      colour_distance(mean_colour(in_play, 140, 110, 220, 126), mean_colour(in_play, 600, 110, 680, 126)),
      24);
  escape();
  ASSERT_TRUE(frames_until(game_menu_ready, 300));
  EXPECT_FALSE(save_menu_interface.is_active());

  // Then the main menu: the question first, Escape answers cancel and the menu stays.
  ASSERT_NO_FATAL_FAILURE(click_at(512, 114 + 68 * IngameMenuInterface::MAIN_MENU + 30));
  EXPECT_EQ(ingame_menu_interface.question, IngameMenuInterface::ASK_MAIN_MENU);
  frame();
  save_test_frame("in_game_menu_question", front());
  escape();
  EXPECT_EQ(ingame_menu_interface.question, IngameMenuInterface::NO_QUESTION);
  EXPECT_TRUE(ingame_menu_interface.is_active());
  ASSERT_NO_FATAL_FAILURE(click_at(512, 114 + 68 * IngameMenuInterface::MAIN_MENU + 30));
  key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  EXPECT_TRUE(quit_interface.is_active());
  EXPECT_EQ(quit_interface.mode, 0);
  EXPECT_FALSE(ingame_menu_interface.is_active());
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::main_menu; }, 200));
  EXPECT_FALSE(battle.is_running());
  EXPECT_FLOAT_EQ(sys.game_speed, 1.0f);
  ASSERT_NO_FATAL_FAILURE(wait_for_menu());

  choose(QUIT);
  ASSERT_TRUE(frames_until([] { return sys.quit != 0; }, 400));
  EXPECT_TRUE(captured_boxes().empty());
}

}  // namespace

namespace {

// A click that comes in the same frame as the pointer's move onto an entry activates it, and one on
// an entry of a column still sliding in activates the entry that rests under it once the column is
// in place.
TEST_F(MenuWays, AClickWithItsMoveInOneFrameActivatesTheEntry) {
  ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
  ASSERT_NO_FATAL_FAILURE(move_mouse(960, 700));
  ASSERT_TRUE(wait_until(menu_ready, 900));
  frames(3);
  const Button2D& entry = main_menu_interface.new_game_button;
  const int tx = (entry.x1 + entry.x2) / 2, ty = (entry.y1 + entry.y2) / 2;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = tx - mouse.x;
  e.motion.yrel = ty - mouse.y;
  push(e);
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.state = SDL_PRESSED;
  push(down);
  frame();
  SDL_Event up = down;
  up.type = SDL_MOUSEBUTTONUP;
  up.button.state = SDL_RELEASED;
  push(up);
  frame();
  EXPECT_EQ(mouse.x, tx);
  EXPECT_TRUE(frames_until([] { return main_menu_interface.difficulty_menu != 0; }, 60))
      << "the difficulty column opens";
  // The difficulty column slides in: a click on an entry while it is drawn on its way is kept, and
  // the entry takes it once the column rests under the click.
  MainMenuInterface& m = main_menu_interface;
  Button2D& hard = m.difficulty_buttons[2];
  ASSERT_TRUE(frames_until([&] { return hard.drawn && hard.motion.running && hard.x2 > 100; }, 120));
  const int hx = std::max(0, int(hard.x1)) + 20, hy = (hard.y1 + hard.y2) / 2;
  e.motion.xrel = hx - mouse.x;
  e.motion.yrel = hy - mouse.y;
  push(e);
  push(down);
  frame();
  push(up);
  frame();
  EXPECT_EQ(m.difficulty_chosen[2], 0) << "not while it slides";
  ASSERT_TRUE(frames_until([&] { return m.difficulty_chosen[2] != 0; }, 120)) << "chosen once at rest";
  EXPECT_EQ(hard.x1, 0);
  for (int d : {0, 1, 3}) EXPECT_EQ(m.difficulty_chosen[d], 0) << d;
  EXPECT_EQ(m.back_chosen, 0);
  EXPECT_TRUE(frames_until([] { return sys.current_state != AppState::main_menu; }, 600))
      << "the game starts";
}

}  // namespace

namespace {

// The sliding menus of play keep a click made while they slide in: the command or button that comes
// to rest under the click takes it then, once.
TEST_F(MenuWays, ClicksWhileAMenuOfPlaySlidesInActivateWhatRestsUnderThem) {
  ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
  ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
  ASSERT_TRUE(skim_until([] { return sys.current_state == AppState::playing; }, 2000)) << "into play";
  if (!battle.is_running()) battle.state = Battle::STATE_RUNNING;

  using M = IngameMenuInterface;
  const IngameMenuInterface& gm = ingame_menu_interface;
  const SaveMenuInterface& sm = save_menu_interface;
  auto command_at = [](int k) { return std::pair{512, 114 + 68 * k + 30}; };
  struct Case {
    const char* what;
    std::function<void()> open;                // opens the menu, from play with no menu up
    std::function<bool()> sliding;             // the menu is drawn sliding in
    std::function<std::pair<int, int>()> aim;  // where the entry rests
    std::function<bool()> took;                // what the entry's click does
  };
  const Case cases[] = {
      {"game menu: Options", [this] { escape(); }, [&] { return gm.opening == 2 && !gm.at_rest(); },
       [&] { return command_at(M::OPTIONS); }, [] { return option_menu_interface.is_active() != 0; }},
      {"game menu: Save", [this] { escape(); },
       [&] { return gm.opening == 2 && gm.commands[M::SAVE].motion.running; },
       [&] { return command_at(M::SAVE); }, [&] { return sm.is_active() && sm.load_mode == 0; }},
      {"game menu: Back", [this] { escape(); }, [&] { return gm.opening == 2 && !gm.at_rest(); },
       [&] {
         return std::pair{(gm.back_button.x1 + gm.back_button.x2) / 2,
                          (gm.back_button.y1 + gm.back_button.y2) / 2};
       },
       [&] { return !gm.is_active(); }},
      {"save menu: Back",
       [this] {
         escape();
         ASSERT_TRUE(frames_until(game_menu_ready, 120));
         ASSERT_NO_FATAL_FAILURE(click_at(512, 114 + 68 * M::SAVE + 30));
       },
       [&] {
         return sm.is_active() && sm.slide == SaveMenuInterface::SLIDING_IN && sm.slots[0].motion.running;
       },
       [&] {
         const Button2D& back = sm.text_buttons[SaveMenuInterface::BACK];
         return std::pair{612 + (back.x2 - back.x1) / 2, (back.y1 + back.y2) / 2};
       },
       [&] { return !sm.is_active() && game_menu_ready(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(c.open());
    ASSERT_TRUE(frames_until(c.sliding, 200)) << "the menu slides in";
    const auto [x, y] = c.aim();
    // The pointer's move and the press in one frame, the release in the next, all while it slides.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.xrel = x - mouse.x;
    move.motion.yrel = y - mouse.y;
    push(move);
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.state = SDL_PRESSED;
    push(down);
    frame();
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    up.button.state = SDL_RELEASED;
    push(up);
    frame();
    EXPECT_FALSE(c.took()) << "not while it slides";
    EXPECT_TRUE(frames_until(c.took, 300)) << "taken once at rest";
    // Back to play with no menu up.
    for (int i = 0; i < 6 && (gm.is_active() || sm.is_active() || option_menu_interface.is_active() ||
                              in_game_menu_background.is_active());
         ++i) {
      frames_until(
          [&] {
            return gm.is_active()   ? gm.at_rest() && !gm.opening && !gm.closing
                   : sm.is_active() ? sm.slide == 1
                                    : true;
          },
          300);
      escape();
      frames(60);
    }
    ASSERT_FALSE(gm.is_active() || sm.is_active() || option_menu_interface.is_active());
    ASSERT_TRUE(frames_until([] { return !in_game_menu_background.is_active(); }, 300));
  }
}

}  // namespace
