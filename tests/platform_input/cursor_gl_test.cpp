// The game cursor over a real (offscreen) SDL window follows the mouse events SDL delivers.
#include <SDL.h>

#include "game/display_mode.h"
#include "media/mouse_cursor.h"
#include "media/mouse_key.h"
#include "platform/input/hardware_cursor.h"
#include "platform/os/os_dialog.h"
#include "platform/window/os_window.h"
#include "tests/support/test_support.h"

namespace {

// Only the relative movement is filled in; the absolute position in the event stays zero.
void push_motion(int xrel, int yrel) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = xrel;
  e.motion.yrel = yrel;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

}  // namespace

TEST(CursorWindow, TheGameCursorFollowsTheMouse) {
  win::Handle window = win::create_window("cursor", 1024, 768, nullptr, nullptr);
  ASSERT_NE(window, nullptr) << win::last_error();
  os::set_main_window(window);
  {
    ScopedCwd cwd(sample_data_dir());
    set_display_mode(0);
    auto keys = std::make_unique<MouseKey>();
    keys->init(window, nullptr, display_mode);
    mouse_cursor.init(2, display_mode);
    mouse_cursor.set_cursor(1);
    keys->show_cursor();
    // Starting from a known corner makes the sums exact: 40 + 2 gives 42 and 30 + 3 gives 33 after
    // a single poll.
    keys->x = 0;
    keys->y = 0;

    push_motion(40, 30);
    push_motion(2, 3);
    keys->poll();
    EXPECT_EQ(keys->x, 42);
    EXPECT_EQ(keys->y, 33);
    // The reference is taken once and read again after later polls, so it has to refer to the live
    // state and not to a snapshot.
    const input::HwCursorState& hw = input::hw_cursor_state();
    EXPECT_TRUE(hw.has_image);
    EXPECT_TRUE(hw.shown);
    EXPECT_EQ(hw.x, 42);
    EXPECT_EQ(hw.y, 33);
    EXPECT_EQ(mouse_cursor.left, 42);
    // The bottom edge is inclusive, hence the - 1.
    EXPECT_EQ(mouse_cursor.bottom, 33 + mouse_cursor.height - 1);

    // Beyond the screen the cursor stops at its edge.
    push_motion(5000, 5000);
    keys->poll();
    // On a 1024 x 768 screen the last pixel is 1023, 767, so 42 + 5000 is cut to 1023.
    EXPECT_EQ(hw.x, 1023);
    EXPECT_EQ(hw.y, 767);

    keys->hide_cursor();
    EXPECT_FALSE(hw.shown);
    mouse_cursor.deinit();
    keys->deinit();
  }
  // The window is withdrawn as the main window before it is destroyed, so no dead handle stays
  // registered.
  os::set_main_window(nullptr);
  win::destroy_window(window);
  win::clear_messages();
}
