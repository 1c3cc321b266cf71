// The popup window (global `popup_window`): a framed message box in screen pixels: a frame of nine
// interface bitmaps stretched to its size, a word-wrapped text, and an OK and a cancel button in its
// bottom-right corner, either of which may be left out (a disabled button is hidden and answers
// nothing, not even its hot key). It keeps its own rectangle and does not animate; the frame
// texture is held only while the window is shown.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/button_2d.h"

class BmpRes;
class Font2D;
class Texture;

class PopupWindow {
 public:
  static constexpr int MIN_WIDTH = 269;
  static constexpr int MIN_HEIGHT = 127;
  // Frame metrics: left and right columns, top and bottom rows.
  static constexpr int LEFT = 16, RIGHT = 103, TOP = 24, BOTTOM = 51;
  static constexpr const char* TABLE = "POPUPWIN";
  // Poll answers.
  static constexpr int NOTHING = 0;
  static constexpr int OK = 1;
  static constexpr int CANCEL = -1;
  static constexpr int CLICK_INSIDE = 2;

  PopupWindow() = default;
  ~PopupWindow() { destroy(); }
  PopupWindow(const PopupWindow&) = delete;
  PopupWindow& operator=(const PopupWindow&) = delete;

  void create(int x, int y, int width, int height, int cancel_enabled, Font2D* font, int ok_enabled,
              int text_capacity);
  void destroy();
  void show();
  void hide();
  bool is_open() const { return (state & 1) != 0; }
  void load_texture();
  void release_texture();
  // Keeps at most text capacity characters.
  void set_text(const char* text);
  const char* text() const { return buffer.empty() ? "" : buffer.data(); }
  void set_font(Font2D* f);
  void set_x(int x);
  void set_y(int y);
  void set_width_centred(int width);
  void set_height_centred(int height);
  // Fits the height to the wrapped text.
  void fit_text();
  // Mode bit 1 the frame, bit 4 the text.
  void draw(int32_t layer, uint8_t mode);
  int poll();

  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int16_t width = 0, height = 0;
  int16_t capacity = 0;
  uint8_t state = 0;
  uint8_t cancel_enabled = 0, ok_enabled = 0;
  const BmpRes* table = nullptr;
  Texture* frame_texture = nullptr;
  Button2D ok_button, cancel_button;
  Font2D* font = nullptr;
  std::vector<char> buffer;

 private:
  void place_buttons();
};

extern PopupWindow popup_window;
