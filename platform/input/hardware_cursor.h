// The hardware mouse cursor: a 32 x 32 colour picture with its hot spot, shown by SDL over the
// window. Positions are in back-buffer pixels; the window may show the back buffer scaled.
#pragma once

#include <cstdint>

namespace input {

inline constexpr int CURSOR_SIZE = 32;

// The picture is 32 x 32 pixels of 0xAARRGGBB, rows from the top. False when SDL refuses it.
bool hw_cursor_set_image(const uint32_t* argb, int hot_x, int hot_y);
// Puts the hot spot on back-buffer point (x, y) of a back buffer of the given size.
void hw_cursor_set_position(int x, int y, int buffer_width, int buffer_height);
void hw_cursor_show(bool show);
// The scale at which a window of ww x wh shows a back buffer of bw x bh (aspect kept, centred), as
// the presentation draws it; 1 when a size is missing.
double picture_scale(int ww, int wh, int bw, int bh);
// Window pixels per back-buffer pixel in the program's window, for the back buffer last given to
// hw_cursor_set_position (1 before one is given).
double window_picture_scale();
// Frees the picture; the system's arrow comes back.
void hw_cursor_release();

// What the cursor last received (for tests and diagnostics).
struct HwCursorState {
  bool has_image = false;
  bool shown = false;
  int hot_x = 0;
  int hot_y = 0;
  int x = 0;
  int y = 0;
  int buffer_width = 0;
  int buffer_height = 0;
  uint32_t pixels[CURSOR_SIZE * CURSOR_SIZE] = {};
};
const HwCursorState& hw_cursor_state();

}  // namespace input
