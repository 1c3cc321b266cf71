// The one-line text entry field `EditLine2D` and its multi-line sibling `TextBox2D`. The player types
// into the field, moves a cursor, selects with the mouse or with Shift and the cursor keys, and
// confirms with Enter; the owner decides what Enter, Escape, Up and Down mean from the key code the
// poll answers. The edit line edits a buffer its owner keeps; the text box owns its buffer.
//
// Input is bounded: the text never holds more than max_length - 1 characters, and a character the
// field's font has no glyph for is refused, so everything stored can be drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/colour.h"
#include "gui/widget_2d.h"

class Font2D;

class EditLine2D : public Widget2D {
 public:
  // Translated key codes the field acts on.
  static constexpr int KEY_BACKSPACE = 8;
  static constexpr int KEY_ENTER = 13;
  static constexpr int KEY_ESCAPE = 27;
  static constexpr int KEY_TILDE = 126;
  static constexpr int KEY_HOME = 0x4700;
  static constexpr int KEY_UP = 0x4800;
  static constexpr int KEY_LEFT = 0x4B00;
  static constexpr int KEY_RIGHT = 0x4D00;
  static constexpr int KEY_END = 0x4F00;
  static constexpr int KEY_DOWN = 0x5000;
  static constexpr int KEY_DELETE = 0x5300;
  static constexpr int ALIGN_LEFT = 1, ALIGN_CENTRE = 2, ALIGN_RIGHT = 3;
  // Cursor blink: hidden for the first half of the period, shown for the second.
  static constexpr uint32_t BLINK_MS = 400;

  // Shared by every edit line.
  static uint32_t blink_stamp;

  EditLine2D() = default;

  void create(int16_t x1, int16_t y1, int16_t x2, char* text, int16_t max_length, Font2D* font, Colour colour,
              int16_t code1, int16_t code2, int16_t code3, uint8_t alignment, uint8_t scale_to_screen);
  // The high nibble places the line in y1..y2: 0x10 top, 0x20 centred, 0x30 bottom, else y = 0.
  void create_aligned(int16_t x1, int16_t y1, int16_t x2, int16_t y2, char* text, int16_t max_length,
                      Font2D* font, Colour colour, int16_t code1, int16_t code2, int16_t code3,
                      uint8_t alignment, uint8_t scale_to_screen);
  // 0 nothing consumed, the key code of a consumed key, 1 a consumed mouse action.
  int poll(uint8_t escape_clears);
  void draw(int32_t layer, uint8_t show_text, uint8_t show_cursor, uint8_t mode);
  void activate() { active = 1; }
  void deactivate() { active = 0; }
  void clear();
  void select_all();
  int16_t bottom() const;

  int selection_start() const { return cursor < anchor ? cursor : anchor; }
  int selection_end() const { return cursor < anchor ? anchor : cursor; }
  int selection_length() const { return cursor - anchor; }
  void clamp_cursor();
  int16_t char_x(int index) const;
  void cursor_from_x(int x);
  int length() const;

  char* text = nullptr;
  Font2D* font = nullptr;
  Colour colour = Colour(255, 255, 255, 255);
  int16_t code1 = 0, code2 = 0, code3 = 0;
  uint8_t alignment = ALIGN_LEFT;
  uint8_t active = 0;
  uint8_t dragging = 0;
  int16_t max_length = 0;
  int16_t cursor = 0;
  Colour cursor_colour = Colour(255, 255, 255, 255);
  int16_t anchor = 0;
  int16_t repeat_count = 0;

 protected:
  struct Box {
    int x1, y1, x2, y2;
    float fx, fy;
  };
  Box box() const;
  // The frame's key: from the event, else one auto-repeat of the held key; 0 when none.
  int take_key(bool& shift);
  // Whether the font can draw the character (a blank always can).
  bool drawable(int c) const;
  void remove_selection();
  int key_step(uint8_t escape_clears);
  int mouse_step();
};

class TextBox2D : public Widget2D {
 public:
  static uint32_t blink_stamp;

  TextBox2D() = default;
  ~TextBox2D() override = default;

  void create(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* text, int16_t max_length,
              Font2D* font, Colour colour, int16_t code1, int16_t code2, int16_t code3, uint8_t alignment,
              uint8_t scale_to_screen);
  void destroy();
  // Copies at most max_length characters; cuts the text at the line past the maximum line count.
  void set_text(const char* text);
  int poll(uint8_t escape_clears);
  void draw(int32_t layer, uint8_t show_text, uint8_t show_cursor, uint8_t mode);
  void activate() { active = 1; }
  void deactivate() { active = 0; }
  void clear();
  void wrap();
  const char* text() const { return buffer.data(); }
  int length() const;
  int line_of(int index) const;
  int line_start(int line) const;
  int line_end(int line) const;  // index after the line's last shown character

  std::vector<char> buffer;  // max_length + 1 bytes
  Font2D* font = nullptr;
  Colour colour = Colour(255, 255, 255, 255);
  int16_t code1 = 0, code2 = 0, code3 = 0;
  uint8_t alignment = 0x11;
  uint8_t active = 0;
  uint8_t dragging = 0;
  int16_t max_length = 0;
  int16_t cursor = 0;
  Colour cursor_colour = Colour(255, 255, 255, 255);
  int16_t anchor = 0;
  int16_t repeat_count = 0;
  std::vector<int16_t> line_starts;  // one per line break
  uint8_t line_count = 0;
  int16_t max_lines = 0;

 private:
  int pitch(float fy) const;
  int place_from_point(int x, int y) const;
  int key_step(uint8_t escape_clears);
  int mouse_step();
  void remove_selection();
  bool drawable(int c) const;
  int line_x(int line, int index, float fx) const;
};
