// The record of a display mode: screen size, the rectangle the mouse is kept in, the wheel range
// and the 3D view rectangle; 30 integers, the fields past the view rectangle unused. The
// application's table of modes and its current mode are in game/display_mode.h; the engine start
// hands the current mode to the input object and the cursor.
#pragma once

#include <cstdint>

struct DisplayMode {
  int32_t mode;
  int32_t width;
  int32_t height;
  int32_t colour_depth;
  int32_t mouse_left;
  int32_t mouse_top;
  int32_t mouse_right;
  int32_t mouse_bottom;
  int32_t wheel_min;
  int32_t wheel_max;
  int32_t view_left;
  int32_t view_top;
  int32_t view_right;
  int32_t view_bottom;
  int32_t unused[16];
};
static_assert(sizeof(DisplayMode) == 30 * 4);
