// The display mode: screen size, the rectangle the mouse is kept in, the wheel range and the 3D view
// rectangle. A mode is a record of 30 integers; the fields past the view rectangle are unused.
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

// The current mode, filled at engine start.
extern DisplayMode display_mode;

// The record of mode `index` of the mode table; only mode 0 exists, null for any other index.
const DisplayMode* get_display_mode(int index);
// Copies mode `index` into display_mode; any index but 0 leaves display_mode unchanged.
void set_display_mode(int index);
