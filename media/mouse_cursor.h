// The mouse cursor (global `mouse_cursor`): the selected cursor picture shown as the hardware
// cursor at the mouse position; the input object moves, hides and shows it.
#pragma once

#include <cstdint>

class MouseCursor {
 public:
  MouseCursor();
  ~MouseCursor();
  MouseCursor(const MouseCursor&) = delete;
  MouseCursor& operator=(const MouseCursor&) = delete;

  // Puts the hot spot on screen point (x, y); nothing while busy or without a picture.
  void move(int x, int y);

  uint8_t initialised = 0;
  uint8_t hidden = 0;
  int16_t current = 0;  // 1..n from the table, -1 the default picture, 0 none
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t hot_x = 0, hot_y = 0;
  int32_t width = 0, height = 0;
  uint8_t busy = 0;
  const uint8_t* image = nullptr;
};

extern MouseCursor mouse_cursor;
