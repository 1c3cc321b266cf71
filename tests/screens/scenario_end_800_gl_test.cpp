// The scenario's end screens laid out for 800 x 600 over the sample's valley: the victory notice at
// rest, the game-over screen with its buttons, the debrief page with a chosen hero and two ending
// slides. The screens take their layout from the display mode when built, so they are built again
// for the smaller mode. The 2D layer centres the mode's picture in the 1024 x 768 back buffer, so the
// 800 x 600 frame is cut from its middle; the frames are kept beside the test output.
#include <algorithm>

#include "control/player_controller.h"
#include "flow/battle.h"
#include "game/display_mode.h"
#include "screens/ending_interface.h"
#include "screens/game_over_interface.h"
#include "screens/objective_menu_interface.h"
#include "screens/vict_interface.h"
#include "tests/support/program_run.h"

namespace {

constexpr int W = 800, H = 600;

class ScenarioEnd800Gl : public ProgramRun {
 protected:
  ~ScenarioEnd800Gl() override {
    if (narrow_) {
      display_mode = wide_;
      rebuild();
    }
  }
  // New Game at the third difficulty as the main menu opens (the walk through the menu has its own
  // tests), the load passed as on a slower machine.
  void enter_play() {
    ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
    ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
    ASSERT_TRUE(skim_until([] { return sys.current_state == AppState::playing; }, 2000)) << battle.error;
  }
  // The four screens built again for the current display mode.
  static void rebuild() {
    vict_interface.free();
    vict_interface.build();
    game_over_interface.free();
    game_over_interface.build();
    objective_menu_interface.free();
    objective_menu_interface.build();
    ending_interface.free();
    ending_interface.build();
  }
  void go_narrow() {
    wide_ = display_mode;
    narrow_ = true;
    display_mode.width = W;
    display_mode.height = H;
    rebuild();
  }
  void press(const Button2D& b) {
    ASSERT_NO_FATAL_FAILURE(click_button(b));
    frames(2);
  }
  // The mode's picture, cut from the middle of the front buffer.
  PngImage shot() const {
    const PngImage full = front();
    PngImage out;
    out.width = W;
    out.height = H;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        out.pixels.push_back(full.at(x + (full.width - W) / 2, y + (full.height - H) / 2));
    return out;
  }
  // Pixels of a box that differ between two frames.
  static int changed(const PngImage& a, const PngImage& b, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = std::max(0, y1); y <= std::min(H - 1, y2); ++y)
      for (int x = std::max(0, x1); x <= std::min(W - 1, x2); ++x) n += a.at(x, y) != b.at(x, y);
    return n;
  }
  // The button lies within the frame and most of it is drawn over what the frame showed before.
  static void expect_drawn_inside(const PngImage& image, const PngImage& before, const Button2D& b,
                                  const char* what) {
    EXPECT_GE(b.x1, 0) << what;
    EXPECT_GE(b.y1, 0) << what;
    EXPECT_LT(b.x2, W) << what;
    EXPECT_LT(b.y2, H) << what;
    EXPECT_GT(changed(image, before, b.x1, b.y1, b.x2, b.y2), (b.x2 - b.x1 + 1) * (b.y2 - b.y1 + 1) / 2)
        << what;
  }

  DisplayMode wide_{};
  bool narrow_ = false;
};

TEST_F(ScenarioEnd800Gl, TheEndScreensAreDrawnWithinTheSmallerFrame) {
  ASSERT_NO_FATAL_FAILURE(enter_play());
  ASSERT_NO_FATAL_FAILURE(go_narrow());
  frames(2);
  const PngImage plain = shot();

  // Game over with its message and three buttons, centred in 800 x 600.
  game_over_interface.set_text("Both heroes have fallen. The valley is lost.");
  game_over_interface.open();
  ASSERT_TRUE(frames_until([] { return game_over_interface.glow.at_rest(); }, 100));
  frames(2);
  const PngImage over = shot();
  save_test_frame("scenario_end_game_over_800", over);
  expect_drawn_inside(over, plain, game_over_interface.retry_button, "retry");
  expect_drawn_inside(over, plain, game_over_interface.load_button, "load");
  expect_drawn_inside(over, plain, game_over_interface.quit_button, "quit");
  EXPECT_GT(changed(over, plain, 100, 260, 699, 339), 10000) << "the glow in the middle";
  EXPECT_GT(changed(over, plain, 100, 366, 699, 470), 1000) << "the message below it";
  game_over_interface.close();
  frame();

  // The victory notice at rest, its glow and button in the middle.
  vict_interface.open();
  ASSERT_TRUE(frames_until([] { return vict_interface.glow.at_rest(); }, 100));
  frames(2);
  const PngImage notice = shot();
  save_test_frame("scenario_end_notice_800", notice);
  expect_drawn_inside(notice, plain, vict_interface.continue_button, "the notice's button");
  EXPECT_GT(changed(notice, plain, 100, 260, 699, 339), 10000) << "the glow in the middle";

  // Its button opens the book; the first tab the debrief, where a portrait chooses a hero.
  ASSERT_NO_FATAL_FAILURE(press(vict_interface.continue_button));
  ObjectiveMenuInterface& book = objective_menu_interface;
  ASSERT_TRUE(book.is_active());
  ASSERT_TRUE(frames_until(
      [&] { return book.tab_buttons[0].alpha == 1.0f && !book.tab_buttons[0].motion.running; }, 200));
  ASSERT_NO_FATAL_FAILURE(press(book.tab_buttons[0]));
  ASSERT_EQ(book.page, ObjectiveMenuInterface::DEBRIEF);
  ASSERT_TRUE(book.debrief_heroes[0]);
  ASSERT_NO_FATAL_FAILURE(press(book.debrief_portrait_buttons[0]));
  ASSERT_EQ(book.debrief_selected, 0);
  frames(30);
  const PngImage debrief = shot();
  save_test_frame("scenario_end_debrief_800", debrief);
  // The book keeps its 1024 x 768 places: only what falls within 800 x 600 is checked here.
  const Button2D& portrait = book.debrief_portrait_buttons[0];
  EXPECT_GT(changed(debrief, plain, portrait.x1, portrait.y1, portrait.x2, H - 1), 1000) << "the portrait";
  EXPECT_GT(changed(debrief, plain, book.debrief_frame.x1, book.debrief_frame.y1, W - 1, H - 1), 20000)
      << "the chosen hero's page";

  // Two slides of the good ending.
  book.close();
  ASSERT_TRUE(frames_until([&] { return !book.is_active(); }, 200));
  ending_interface.open(EndingInterface::GOOD);
  ASSERT_TRUE(frames_until([] { return ending_interface.stage >= 1; }, int(3000 / FRAME_MS) + 3));
  ASSERT_TRUE(frames_until([] { return ending_interface.picture.alpha >= 1.0f; }, 200));
  ending_interface.timer = 6000;
  frames(2);
  const PngImage first = shot();
  save_test_frame("scenario_end_first_slide_800", first);
  EXPECT_GT(lit(first, 0, 0, W - 1, H - 1), W * H * 3 / 4) << "the first picture fills the frame";
  ending_interface.timer = 21000;
  ASSERT_TRUE(frames_until([] { return ending_interface.stage == 3; }, 300));
  ASSERT_TRUE(frames_until([] { return ending_interface.picture.alpha >= 1.0f; }, 200));
  ending_interface.timer = 6000;
  frames(2);
  const PngImage second = shot();
  save_test_frame("scenario_end_second_slide_800", second);
  EXPECT_GT(lit(second, 0, 0, W - 1, H - 1), W * H * 3 / 4) << "the second picture fills the frame";
  EXPECT_GT(changed(first, second, 0, 0, W - 1, H - 1), W * H / 2) << "another picture";
  ending_interface.close();
  frame();
}

}  // namespace
