// The option menu's pages drawn over the sample data: each page is kept as a PNG beside the test
// output and the display page is compared with the reference beside this test. The display page
// lists the modes given in place of the display's, switches the window's size and vertical sync
// with a device reset, and falls back with a message when the display has no such full-screen mode.
#include <SDL.h>

#include "engine3d/render_device.h"
#include "foundation/text_interf.h"
#include "gui/button_2d.h"
#include "gui/combo_box.h"
#include "platform/gpu/gpu_types.h"
#include "platform/window/os_window.h"
#include "screens/option_menu_interface.h"
#include "tests/support/program_run.h"

namespace {

class OptionPagesGl : public ProgramRun {
 protected:
  ~OptionPagesGl() override { render_device.injected_modes.clear(); }
  static bool page_settled(const OptionPage& pg) {
    for (const OptionRow& row : pg.rows)
      if (row.control()->motion.running || row.control()->alpha < 1.0f || row.label->x1 != -100) return false;
    for (const Button2D* b : pg.buttons)
      if (b->alpha < 1.0f) return false;
    return true;
  }
  static bool categories_settled() {
    const OptionMenuInterface& m = option_menu_interface;
    return m.page == OptionMenuInterface::CATEGORIES && m.category[3]->y1 == 560 &&
           m.category[0]->y1 == 320 && m.category[0]->alpha >= 1.0f && m.leave_button->alpha >= 1.0f;
  }
  // Waits for the page, draws one more frame and keeps it.
  PngImage shown(const OptionPage& pg, const char* name) {
    EXPECT_TRUE(frames_until([&] { return page_settled(pg); }, 300)) << name;
    frame();
    PngImage picture = front();
    save_test_frame(name, picture);
    EXPECT_GT(lit(picture, 0, 0, 1023, 767), 1024 * 768 / 4) << name;
    return picture;
  }
  // One step of a value box with its right arrow.
  void step_right(const ComboBox& box) { click_button(*box.right); }
  void step_left(const ComboBox& box) { click_button(*box.left); }
};

TEST_F(OptionPagesGl, EachPageDrawnAndTheDisplayPageSwitchesModes) {
  ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
  // The offscreen display reports one mode: three stand in for a real display's list.
  render_device.injected_modes = {{4096, 3072, 60}, {1024, 768, 60}, {800, 600, 60}};
  ASSERT_NO_FATAL_FAILURE(move_mouse(960, 700));
  ASSERT_TRUE(frames_until(menu_ready, 900));
  OptionMenuInterface& m = option_menu_interface;
  click_button(main_menu_interface.options_button);
  ASSERT_TRUE(frames_until([&] { return m.is_active() != 0; }, 300)) << "Options opens the menu";
  ASSERT_TRUE(frames_until(categories_settled, 300));

  const struct {
    int category;
    OptionPage* page;
    const char* name;
  } pages[] = {{1, &m.sound, "option_page_sound"},
               {3, &m.game, "option_page_game"},
               {2, &m.controls, "option_page_controls"},
               {0, &m.video, "option_page_video"}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    click_button(*m.category[p.category]);
    shown(*p.page, p.name);
    if (p.page == &m.video) break;  // the display page is reached from the video page
    // Back (the last bottom button) to the categories.
    click_button(*p.page->buttons.back());
    ASSERT_TRUE(frames_until(categories_settled, 300));
  }
  ASSERT_EQ(m.video.buttons.size(), 3u);
  click_button(*m.video.buttons[2]);
  ASSERT_EQ(m.page, OptionMenuInterface::DISPLAY);
  const PngImage display_page = shown(m.display_page, "option_page_display");
  expect_matches_reference(half_size(display_page),
                           source_dir() / "tests/screens/fixtures/option_page_display.png", 100, 2.0);

  // The mode box: the given modes, the one in force selected.
  ComboBox& modes = *m.display_page.rows[0].box;
  ComboBox& full_screen = *m.display_page.rows[1].box;
  ComboBox& vsync = *m.display_page.rows[2].box;
  ASSERT_EQ(modes.item_count(), 3);
  EXPECT_EQ(modes.item_name(1), "4096 x 3072");
  EXPECT_EQ(modes.item_name(3), "800 x 600");
  EXPECT_EQ(modes.selected, 2);
  EXPECT_EQ(full_screen.selected, 1);
  EXPECT_EQ(vsync.selected, 2);
  EXPECT_EQ(render_device.display, (DisplaySettings{1024, 768, 0, 1}));

  // 800 x 600 in a window: the window takes the size, the frame is still drawn whole.
  step_right(modes);
  EXPECT_EQ(render_device.display, (DisplaySettings{800, 600, 0, 1}));
  EXPECT_EQ(render_device.display_message, "");
  int w = 0, h = 0;
  win::window_size(sys.hwnd, w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  frames(2);
  EXPECT_GT(lit(front(), 0, 0, 1023, 767), 1024 * 768 / 4) << "drawn after the reset";

  // Vertical sync off and on again: the presentation interval follows.
  step_left(vsync);
  EXPECT_EQ(render_device.display.vsync, 0);
  EXPECT_EQ(render_device.present_params.presentation_interval, D3DPRESENT_INTERVAL_IMMEDIATE);
  step_right(vsync);
  EXPECT_EQ(render_device.display.vsync, 1);
  EXPECT_EQ(render_device.present_params.presentation_interval, D3DPRESENT_INTERVAL_DEFAULT);

  // Full screen at 800 x 600 and back into the window (the offscreen display takes any size).
  step_right(full_screen);
  EXPECT_EQ(render_device.display, (DisplaySettings{800, 600, 1, 1}));
  EXPECT_TRUE(win::is_full_screen(sys.hwnd));
  step_left(full_screen);
  EXPECT_EQ(render_device.display, (DisplaySettings{800, 600, 0, 1}));
  EXPECT_FALSE(win::is_full_screen(sys.hwnd));

  // A display that refuses 1024 x 768: the settings before stay, and the page says so.
  render_device.set_window_display = [](void*, int, int, bool) { return false; };
  step_left(modes);
  render_device.set_window_display = nullptr;
  EXPECT_EQ(render_device.display, (DisplaySettings{800, 600, 0, 1}));
  EXPECT_NE(render_device.display_message.find("800 x 600 is back"), std::string::npos)
      << render_device.display_message;
  EXPECT_EQ(modes.selected, 3) << "the box shows what is in force";
  frame();
  const PngImage refused = front();
  save_test_frame("option_page_display_refused", refused);
  int changed = 0;
  for (int y = 400; y <= 430; ++y)
    for (int x = 200; x <= 820; ++x) changed += refused.at(x, y) != display_page.at(x, y);
  EXPECT_GT(changed, 300) << "the message line";

  // Back to 1024 x 768; Back leads to the video page.
  step_left(modes);
  EXPECT_EQ(render_device.display, (DisplaySettings{1024, 768, 0, 1}));
  EXPECT_EQ(render_device.display_message, "");
  win::window_size(sys.hwnd, w, h);
  EXPECT_EQ(w, 1024);
  click_button(*m.display_page.buttons[0]);
  EXPECT_EQ(m.page, OptionMenuInterface::VIDEO);
  ASSERT_TRUE(frames_until([&] { return page_settled(m.video); }, 300));
}

}  // namespace
