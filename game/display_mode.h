// The display mode: screen size, the rectangle the mouse is kept in and the wheel range.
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
};

// The current mode, filled at engine start.
extern DisplayMode display_mode;

// Copies mode `index` of the mode table into display_mode; only mode 0 exists, any other index
// leaves display_mode unchanged.
void select_display_mode(int index);
