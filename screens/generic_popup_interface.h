// The generic popup (global `generic_popup_interface`): the one framed question box of the in-play
// screens, a nine-piece frame with an optional title, a word-wrapped text and up to three buttons
// (1 OK with Enter, 2 cancel with Escape, 4 a third). It keeps no open state: each caller fills it,
// draws and polls it every frame while its question stands, and reads the answer.
#pragma once

#include <cstdint>

#include "gui/button_2d.h"

class Font2D;
class Texture;

class GenericPopupInterface {
 public:
  static constexpr int TITLE_MAX = 63;
  static constexpr int TEXT_MAX = 1023;
  static constexpr int OK = 1, CANCEL = 2, THIRD = 4;
  static constexpr int CORNER = 48;
  static constexpr int BUTTON_WIDTH = 172, BUTTON_GAP = 17;
  static constexpr int STANDARD_WIDTH = 456;
  static constexpr int KEY_ENTER = 13, KEY_ESCAPE = 27;

  void build();
  void free();
  void load_images();
  void unload_images();
  void set_title(const char* text, Font2D* font);
  void set_text(const char* text, Font2D* font);
  void set_buttons(int mask) { button_mask = mask; }
  void set_size(int w, int h) {
    width = int16_t(w);
    height = int16_t(h);
  }
  // Lays the popup out and draws it with its top-left corner at (x, y); -1 centres it in that
  // direction. Answers the number of buttons drawn.
  int draw_frame(int layer, int x, int y);
  // 456 wide, automatic height, no title, centred on layer 1.
  void draw();
  // 1 when a button of the mask fired (its bit in `result`), else 0.
  int input();
  int get_result() const { return result; }

  // The button row's width for the mask, and the least width of a popup that shows it.
  static int buttons_in(int mask);
  static int minimum_width(int mask);

  int32_t button_mask = 0;
  char title[TITLE_MAX + 1] = {};
  char text[TEXT_MAX + 1] = {};
  int32_t result = 0;
  Texture* texture = nullptr;
  int16_t width = -1, height = -1;
  Font2D* title_font = nullptr;
  Font2D* text_font = nullptr;
  Button2D ok_button, cancel_button, third_button;
  // The frame of the last layout.
  int last_x = 0, last_y = 0, last_width = 0, last_height = 0;
};

extern GenericPopupInterface generic_popup_interface;
