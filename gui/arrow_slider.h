// The arrow slider of the option pages: a 464 x 52 panel showing a filled bar and a marker for a
// value 0..count - 1, dragged along a 300-pixel track, with a left and a right arrow shown while the
// mouse is over the panel (or it is pressed or selected). A click on an arrow steps by one on
// release; an arrow held in place for 300 ms repeats so that the whole range is crossed in about five
// seconds. Its bitmaps come from the table "COMMELE2".
#pragma once

#include <cstdint>

#include "gui/widget_2d.h"

class BmpRes;
class Button2D;
class Slider2D;

class ArrowSlider : public Widget2D {
 public:
  static constexpr int WIDTH = 464, HEIGHT = 52;
  static constexpr int TRACK_LENGTH = 300;
  static constexpr int HOLD_MS = 300;

  ArrowSlider() = default;
  ~ArrowSlider() override;
  ArrowSlider(const ArrowSlider&) = delete;
  ArrowSlider& operator=(const ArrowSlider&) = delete;

  void create(int16_t x, int16_t y, int32_t count, int32_t creation_value, uint8_t enabled, uint8_t shown);
  void destroy();
  void draw(int32_t layer, uint8_t mode);
  // 1 when the value changed or the slider is being operated.
  int poll();
  int32_t value() const;
  void set_value(int32_t v);
  void set_checked(int flag);
  int thumb_offset() const;
  int32_t count() const;
  // Re-places the parts on the panel's corner and gives them its alpha.
  void layout() override;

  int32_t created = 0;
  int32_t creation_value = 0;
  const BmpRes* table = nullptr;
  Slider2D* track = nullptr;
  Button2D* left = nullptr;
  Button2D* right = nullptr;
  Button2D* background = nullptr;
  uint8_t selected = 0;
  int32_t repeat_ms = 0;
  int32_t hold_ms = 0;

 private:
  int step_arrow(Button2D* arrow, int direction);
};
