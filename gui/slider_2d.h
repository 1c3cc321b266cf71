// Scroll bars: `Slider2D` runs along x, `VSlider2D` along y. A bar keeps an integer range, a page
// and a position, works out where its thumb lies and follows the mouse while the left button drags
// the thumb. It draws nothing itself: the owner's draw callback draws the track and the thumb from
// the bar's geometry, and the bar answers input only after that callback has drawn it.
//
// Count mode 1 (`create`): min..max counts items, the bar spans max - min + 1 positions and the page
// lengthens the thumb. Count mode 0 (`create_custom`): min..max is a range of values and the thumb
// is `thumb_size` pixels long.
#pragma once

#include <cstdint>

#include "gui/widget_2d.h"

class Slider2D;

// Draws the bar; answers non-zero when it drew.
using SliderDrawCallback = int (*)(Slider2D* bar, uint8_t layer);

class Slider2D : public Widget2D {
 public:
  // Poll answers.
  static constexpr int NOTHING = 0;
  static constexpr int MOVED = 1;      // a press on the bar, or a drag step that changed the position
  static constexpr int UNCHANGED = 2;  // a drag step that left it unchanged

  Slider2D() = default;

  int create(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t page, SliderDrawCallback callback,
             uint8_t scale_to_screen, uint8_t enabled, uint8_t shown);
  int create_custom(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t thumb_size,
                    SliderDrawCallback callback, uint8_t scale_to_screen, uint8_t enabled, uint8_t shown);
  int release();

  // Stores the three unchanged.
  void set_range(int32_t min, int32_t max, int32_t position);
  // Clamps to at most max - page + count mode, then to at least min (min wins when they cross).
  int32_t set_position(int32_t position);
  void set_min(int32_t v);
  void set_max(int32_t v);
  bool is_fixed() const;
  int32_t last_position() const;
  int thumb_start() const;
  int thumb_end() const;
  // The position whose thumb would start at the screen coordinate c along the bar.
  int32_t position_from_mouse(int c) const;
  int draw(uint8_t layer);
  int set_position_and_draw(int32_t position, uint8_t layer);
  int poll();

  uint8_t created = 0;
  int16_t thumb_size = 0;
  uint8_t drawn = 0;
  uint8_t count_mode = 255;
  int32_t min = 0, max = 0;
  int32_t page = 0;
  int32_t position = 0;
  uint8_t dragging = 0;
  int16_t grab = 0;
  int16_t grab_thumb_start = 0;
  int32_t previous_position = 0;
  SliderDrawCallback draw_callback = nullptr;

 protected:
  // 1 for the vertical twin.
  uint8_t vertical = 0;

 private:
  // The bar's extent along its axis on the screen and the scale factor of that axis.
  struct Axis {
    int start, end;
    float scale;
  };
  Axis axis() const;
  void mapped_rect(int& left, int& top, int& right, int& bottom) const;
  void start_drag(int c);
};

class VSlider2D : public Slider2D {
 public:
  VSlider2D() { vertical = 1; }
};
