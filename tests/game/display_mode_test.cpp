// The display-mode table: mode 0 is the only one, and setting another number changes nothing.
#include "game/display_mode.h"

#include "tests/support/test_support.h"

namespace {

// Reads the display-mode table by number and checks what choosing a mode does to the shared
// display_mode. get_display_mode returns null for an unknown number, so the pointer is asserted
// before its fields are read. The other test shows that set_display_mode fills display_mode only
// for a number the table knows.
TEST(DisplayModeTable, ModeZeroHoldsTheScreenMouseAndViewRectangles) {
  const DisplayMode* mode = get_display_mode(0);
  ASSERT_NE(mode, nullptr);
  const struct {
    const char* field;
    int32_t value;
    int32_t expected;
  } cases[] = {
      {"mode", mode->mode, 0},
      {"width", mode->width, 1024},
      {"height", mode->height, 768},
      {"colour depth", mode->colour_depth, 16},
      {"mouse left", mode->mouse_left, 0},
      {"mouse top", mode->mouse_top, 0},
      {"mouse right", mode->mouse_right, 1023},
      {"mouse bottom", mode->mouse_bottom, 767},
      {"mouse value 1", mode->wheel_min, 0},
      {"mouse value 2", mode->wheel_max, 100},
      {"view left", mode->view_left, 0},
      {"view top", mode->view_top, 0},
      {"view right", mode->view_right, 1023},
      {"view bottom", mode->view_bottom, 767},
  };
  for (const auto& k : cases) EXPECT_EQ(k.value, k.expected) << k.field;
}

TEST(DisplayModeTable, OnlyModeZeroIsKnown) {
  for (int index : {-1, 1, 2, 30}) EXPECT_EQ(get_display_mode(index), nullptr) << index;
  // The width of 640 belongs to no table entry. It must survive the refused mode 1, then give way
  // to 1024.
  display_mode = DisplayMode{};
  display_mode.width = 640;
  set_display_mode(1);
  EXPECT_EQ(display_mode.width, 640);
  set_display_mode(0);
  EXPECT_EQ(display_mode.width, 1024);
  EXPECT_EQ(display_mode.view_bottom, 767);
}

}  // namespace
