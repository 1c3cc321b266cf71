// A display-mode change on the option menu's display page and back, with the pointer moved as the
// player's hand moves it, in window pixels: in a smaller window the picture is scaled, and the
// pointer must land on a button where the button is drawn, so the player can always step back.
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine3d/render_device.h"
#include "engine3d/surface.h"
#include "gui/button_2d.h"
#include "gui/combo_box.h"
#include "platform/window/os_window.h"
#include "screens/option_menu_interface.h"
#include "tests/support/program_run.h"
#include "tests/support/x_display.h"
#include "tests/support/x_window_pixels.h"

namespace {

class OptionDisplay : public ProgramRun {
 protected:
  ~OptionDisplay() override { render_device.injected_modes.clear(); }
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
  // How the window shows the 1024 x 768 picture: scale and offset, as the presentation draws it.
  struct Mapping {
    double scale = 1.0;
    int dx = 0, dy = 0;
  };
  static Mapping mapping() {
    int ww = 0, wh = 0;
    win::window_size(sys.hwnd, ww, wh);
    Mapping m;
    m.scale = std::min(ww / 1024.0, wh / 768.0);
    m.dx = (ww - int(1024 * m.scale)) / 2;
    m.dy = (wh - int(768 * m.scale)) / 2;
    return m;
  }
  // Moves the system pointer, in window pixels, from where the game's cursor is drawn to where
  // picture point (x, y) is drawn, and clicks there.
  void click_where_drawn(int x, int y) {
    const Mapping m = mapping();
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = int(std::lround(m.dx + x * m.scale)) - int(std::lround(m.dx + mouse.x * m.scale));
    e.motion.yrel = int(std::lround(m.dy + y * m.scale)) - int(std::lround(m.dy + mouse.y * m.scale));
    push(e);
    frame();
    click();
  }
  void click_where_drawn(const Button2D& b) { click_where_drawn((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2); }
};

TEST_F(OptionDisplay, AModeChangeAndBackKeepsThePointerOnTheButtons) {
  ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
  render_device.injected_modes = {{1024, 768, 60}, {800, 600, 60}};
  ASSERT_NO_FATAL_FAILURE(move_mouse(960, 700));
  ASSERT_TRUE(wait_until(menu_ready, 900));
  OptionMenuInterface& m = option_menu_interface;
  click_button(main_menu_interface.options_button);
  ASSERT_TRUE(frames_until([&] { return m.is_active() != 0; }, 300));
  ASSERT_TRUE(frames_until(categories_settled, 300));
  click_button(*m.category[0]);
  ASSERT_TRUE(frames_until([&] { return page_settled(m.video); }, 300));
  click_button(*m.video.buttons[2]);
  ASSERT_EQ(m.page, OptionMenuInterface::DISPLAY);
  ASSERT_TRUE(frames_until([&] { return page_settled(m.display_page); }, 300));

  // 800 x 600: the window takes the size and shows the picture scaled.
  ComboBox& modes = *m.display_page.rows[0].box;
  click_button(*modes.right);
  ASSERT_EQ(render_device.display, (DisplaySettings{800, 600, 0, 1}));
  frames(2);
  save_test_frame("option_display_800x600", front());

  // Back, where it is drawn in the window, is hit: the video page comes.
  const Button2D& back = *m.display_page.buttons[0];
  click_where_drawn(back);
  EXPECT_GE(mouse.x, back.x1);
  EXPECT_LE(mouse.x, back.x2);
  EXPECT_GE(mouse.y, back.y1);
  EXPECT_LE(mouse.y, back.y2);
  ASSERT_EQ(m.page, OptionMenuInterface::VIDEO) << "the pointer at " << mouse.x << ", " << mouse.y;

  // And the way back to 1024 x 768 through the scaled picture.
  ASSERT_TRUE(frames_until([&] { return page_settled(m.video); }, 300));
  click_where_drawn(*m.video.buttons[2]);
  ASSERT_EQ(m.page, OptionMenuInterface::DISPLAY);
  ASSERT_TRUE(frames_until([&] { return page_settled(m.display_page); }, 300));
  click_where_drawn(*modes.left);
  ASSERT_EQ(render_device.display, (DisplaySettings{1024, 768, 0, 1}));
  int w = 0, h = 0;
  win::window_size(sys.hwnd, w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);

  // Out of the options: the main menu comes back whole, its buttons drawn.
  click_button(*m.display_page.buttons[0]);
  ASSERT_EQ(m.page, OptionMenuInterface::VIDEO);
  ASSERT_TRUE(frames_until([&] { return page_settled(m.video); }, 300));
  click_button(*m.video.buttons[1]);  // Back
  ASSERT_TRUE(frames_until(categories_settled, 300));
  escape();
  ASSERT_TRUE(frames_until([&] { return !m.is_active(); }, 300));
  ASSERT_NO_FATAL_FAILURE(move_mouse(960, 700));
  ASSERT_TRUE(wait_until(menu_ready, 900)) << "the main menu assembles again";
  frames(2);
  const PngImage menu = front();
  save_test_frame("option_display_main_menu_after", menu);
  const Button2D& load = main_menu_interface.load_button;
  EXPECT_GT(lit(menu, load.x1 + 10, load.y1 + 10, load.x2 - 10, load.y2 - 10), 1000) << "the Load button";
  EXPECT_TRUE(captured_boxes().empty());
}

// Under X a window that grows and shrinks again shows the whole picture in place: after 1024 x 768,
// 1280 x 1024 and 1024 x 768 again, each row of the window is the picture's row, not one 256 rows
// higher with a stale band above it. The program runs in a child process on the test's own server.
TEST(OptionDisplayX11, AWindowThatGrowsAndShrinksShowsThePictureInPlace) {
  XDisplay display(1600, 1200);
  if (!display.missing().empty()) GTEST_SKIP() << display.missing();
  // A sharded run's shard numbers would select none of the child's tests.
  const CommandResult r = run_command(
      "exec env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX DISPLAY=" + display.name() +
      " SDL_VIDEODRIVER=x11 ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" /proc/" + std::to_string(getpid()) +
      "/exe --gtest_also_run_disabled_tests --gtest_filter=DISABLED_OptionDisplayX11Child.*");
  ASSERT_TRUE(WIFEXITED(r.status)) << r.out << r.err;
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out << r.err;
}

class DISABLED_OptionDisplayX11Child : public OptionDisplay {
 protected:
  // The window's pixels as the X server holds them (0xRRGGBB).
  static PngImage window_pixels() {
    PngImage image;
    win::window_size(sys.hwnd, image.width, image.height);
    if (!x_window_pixels(win::sdl_window(sys.hwnd), image.width, image.height, image.pixels)) image.width = 0;
    return image;
  }
  // Sampled pixels of the window that match the picture's pixel `shift` rows higher.
  static double matching(const PngImage& window, const PngImage& picture, int shift) {
    int same = 0, all = 0;
    for (int y = 0; y + shift < 768 && y < window.height; y += 7)
      for (int x = 0; x < 1024 && x < window.width; x += 7) {
        const uint32_t a = window.at(x, y), b = picture.at(x, y + shift) & 0xFFFFFF;
        int d = 0;
        for (int c = 0; c < 24; c += 8) d = std::max(d, std::abs(int(a >> c & 255) - int(b >> c & 255)));
        same += d <= 8;
        ++all;
      }
    return all ? double(same) / all : 0.0;
  }
};

TEST_F(DISABLED_OptionDisplayX11Child, GrowAndShrink) {
  ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
  ASSERT_TRUE(wait_until(menu_ready, 900));
  for (const DisplaySettings& d : {DisplaySettings{1280, 1024, 0, 1}, DisplaySettings{1024, 768, 0, 1}}) {
    // As the display page sets a mode.
    render_device.request_display(d);
    back_buffer.replace(nullptr);
    depth_buffer.replace(nullptr);
    render_device.reset_device();
    back_buffer.replace(render_device.back_surface);
    if (render_device.depth_surface) depth_buffer.replace(render_device.depth_surface);
    frames(5);
    ASSERT_EQ(render_device.display, d) << render_device.display_message;
  }
  int w = 0, h = 0;
  win::window_size(sys.hwnd, w, h);
  ASSERT_EQ(w, 1024);
  ASSERT_EQ(h, 768);
  frames(5);
  const PngImage picture = front();
  const PngImage window = window_pixels();
  ASSERT_EQ(window.width, 1024);
  save_test_frame("option_display_x11_window_after_shrink", window);
  EXPECT_GT(matching(window, picture, 0), 0.95) << "the window shows the picture in place";
  EXPECT_LT(matching(window, picture, 256), matching(window, picture, 0));
}

}  // namespace
