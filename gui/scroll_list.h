// The scroll list: a complete skinned scroll bar for a list of a screen: two arrow buttons, a bar
// drawn from three pieces, an optional connector, a thumb button, and a bar widget holding range,
// page and position. One call lays it out from a table of 27 values relative to an origin. Vertical
// lists drag their thumb themselves; horizontal ones through their `Slider2D`. A held arrow waits
// 300 ms, then steps so that the whole range is crossed in about 2.5 seconds.
#pragma once

#include <cstdint>

#include "gui/slider_2d.h"

class BmpRes;
class Button2D;

class ScrollList {
 public:
  static constexpr int PARAMS = 27;
  static constexpr int HOLD_MS = 300;

  ScrollList() = default;
  ~ScrollList();
  ScrollList(const ScrollList&) = delete;
  ScrollList& operator=(const ScrollList&) = delete;

  void set_bar_params(const int32_t (&p)[PARAMS]);
  int build(const BmpRes* table, int32_t owner, uint8_t vertical, int x, int y, int32_t page_or_thumb,
            int32_t min, int32_t max, int32_t position);
  void set_owner(const BmpRes* table, int32_t owner, int16_t orientation);
  void set_up_images(int x1, int y1, int x2, int y2, const char* up, const char* down, const char* hover);
  void set_down_images(int x1, int y1, int x2, int y2, const char* up, const char* down, const char* hover);
  void set_thumb_images(int x1, int y1, int x2, int y2, const char* up, const char* down, const char* hover);
  void set_connector(int x1, int y1, int x2, int y2, const char* name);
  void set_bar_images(int x1, int y1, int x2, int y2, const char* first, const char* middle, const char* last,
                      int32_t a, int32_t b);
  void create_bar(int x1, int y1, int x2, int y2, int32_t page_or_thumb, int32_t min, int32_t max,
                  int32_t position);
  int destroy();
  int draw(int32_t layer, uint8_t mode);
  int poll();
  int32_t position() const;
  // The bar of the list's orientation.
  Slider2D& bar() { return orientation == 1 ? static_cast<Slider2D&>(vbar) : hbar; }

  const BmpRes* table = nullptr;
  int32_t owner_value = 0;
  int32_t p[PARAMS] = {};
  int16_t orientation = -1;
  VSlider2D vbar;
  Slider2D hbar;
  int32_t repeat_ms = 0, hold_ms = 0;
  Button2D* first = nullptr;
  Button2D* second = nullptr;
  Button2D* thumb = nullptr;
  int32_t thumb_w = 0, thumb_h = 0;
  uint8_t connector = 0;
  char connector_name[16] = {};
  int32_t connector_x = 0, connector_y = 0;
  uint8_t has_bar = 0;
  char bar_names[3][16] = {};
  int32_t bar_x1 = 0, bar_y1 = 0, bar_x2 = 0, bar_y2 = 0;
  int32_t bar_a = 0, bar_b = 0;
  // The vertical list's own thumb drag.
  uint8_t dragging = 0;
  int32_t press_y = 0;
  int32_t previous_position = 0;

 private:
  Button2D* make_button(int x1, int y1, const char* up, const char* down, const char* hover);
  int32_t position_at(int c) const;
  int poll_vertical_thumb();
  int poll_arrow(Button2D* arrow, int direction);
};
