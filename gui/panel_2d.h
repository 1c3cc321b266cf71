// The base of a screen driven through four operations (create, destroy, input, draw): its
// rectangle, its enabled and shown flags, and whether the last draw drew it. A panel that was not
// drawn takes no input.
#pragma once

#include <cstdint>

class Panel2D {
 public:
  Panel2D() = default;
  virtual ~Panel2D() = default;

  // Stores the rectangle, size and flags, then runs on_create; 1 when it succeeded.
  int create(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t scale_to_screen, uint8_t enabled,
             uint8_t shown);
  // Runs on_destroy; 1 when it succeeded.
  int destroy();
  // 1 when the input was consumed: a left press or release inside the panel counts even when
  // on_input does nothing with it.
  int input(uint8_t argument);
  // 1 when drawn; a hidden panel, or one whose on_draw drew nothing, is marked not drawn.
  int draw(uint8_t argument);

  virtual int on_create() = 0;
  virtual int on_destroy() = 0;
  virtual int on_input(uint8_t argument) = 0;
  virtual int on_draw(uint8_t argument) = 0;

  uint8_t created = 0;
  int16_t x1 = -1, y1 = -1, x2 = -1, y2 = -1;  // corners included
  int16_t width = 0, height = 0;
  uint8_t scale_to_screen = 0;  // the rectangle is in the 640 x 480 reference frame
  uint8_t enabled = 0;
  uint8_t shown = 0;
  uint8_t drawn = 0;
};
