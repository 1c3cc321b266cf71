// The push button: four state pictures (up, down, hover, disabled) from an interface bitmap table,
// an optional caption, or a draw callback of its owner; a rectangular or triangular hit area that
// answers left and right clicks, up to three hot keys and a controller function slot; the click
// sound and the hover help. A screen draws it in its display pass and polls it in its input pass;
// a button answers input only after it has been drawn.
#pragma once

#include <cstdint>

#include "engine3d/colour.h"
#include "gui/widget_2d.h"

class BmpRes;
class Button2D;
class Font2D;

// Draws the whole button; answers non-zero when it drew.
using ButtonDrawCallback = int (*)(Button2D* button, int32_t layer, uint8_t mode);

struct ButtonImage {
  char name[9] = {};  // empty: no picture in this state
  Colour colour = Colour(0, 0, 0, 255);
  int16_t code1 = 0, code2 = 2, code3 = 0;
};

class Button2D : public Widget2D {
 public:
  // Poll answers.
  static constexpr int NOTHING = 0;
  static constexpr int LEFT_CLICK = 1;
  static constexpr int RIGHT_CLICK = 2;
  static constexpr int HOT_KEY = 3;
  static constexpr int JOYSTICK = 4;
  static constexpr int HELD = -1;
  // How long a press held in place waits before it is reported (hold report).
  static constexpr uint32_t HOLD_REPORT_MS = 400;
  // Press sources of push mode; any other value is the key code that pressed it.
  static constexpr int32_t PRESS_LEFT = 0;
  static constexpr int32_t PRESS_RIGHT = 1;
  static constexpr int32_t PRESS_JOYSTICK = 3;
  // Image states.
  enum State { UP = 0, DOWN = 1, HOVER = 2, DISABLED = 3 };
  enum HitKind : uint8_t { HIT_RECT = 0, HIT_TRIANGLE = 1 };
  enum HelpMode : uint8_t { HELP_NONE = 0, HELP_TOPIC = 1, HELP_TEXT = 2 };

  static constexpr int NAME_LENGTH = 8;
  static constexpr int SOUND_NAME_MAX = 32;
  static constexpr int HELP_TITLE_MAX = 80;
  static constexpr int HELP_TEXT_MAX = 200;
  static constexpr int CAPTION_MAX = 256;
  static constexpr const char* CLICK_SOUND = "IF_BUTTON_MOUSE_DOWN";
  static constexpr const char* DOUBLE_CLICK_SOUND = "MENU-BACK-1";

  // The input clock's time of the latest press of any push-mode button.
  static uint32_t press_time;

  Button2D() = default;

  // Answers 0, creating nothing, for a null table, four null names, or a first non-null name (in
  // state order) that the table lacks. The size comes from that entry.
  int create(int16_t x, int16_t y, const BmpRes* table, const char* up, const char* down, const char* hover,
             const char* disabled, uint8_t push_mode, uint8_t down_state, uint8_t scale_to_screen,
             uint8_t enabled, uint8_t shown, uint8_t sound);
  // A button drawn by the callback on the given rectangle.
  int create_custom(int16_t x1, int16_t y1, int16_t x2, int16_t y2, ButtonDrawCallback callback,
                    uint8_t push_mode, uint8_t down_state, uint8_t scale_to_screen, uint8_t enabled,
                    uint8_t shown, uint8_t sound);
  // The same without callback, the sound flag untouched.
  int create_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t push_mode, uint8_t down_state,
                  uint8_t scale_to_screen, uint8_t enabled, uint8_t shown);
  // Forgets table, font and callback: the button neither draws nor answers until created again.
  int release();

  void set_draw_callback(ButtonDrawCallback callback) { draw_callback = callback; }
  void set_image(int index, const char* name, Colour colour, int16_t code1, int16_t code2, int16_t code3);
  void set_image_name(const char* name);
  void set_help_topic(const char* code);
  void set_help_text(const char* title, const char* text);
  void set_caption(const char* text, Font2D* font, uint32_t colour, int16_t code1, int16_t code2,
                   int16_t code3, int16_t offset_x, int16_t offset_y);
  // With relative set the corners are offsets from the widget's top-left corner.
  void set_triangle(int16_t ax, int16_t ay, int16_t bx, int16_t by, int16_t cx, int16_t cy, uint8_t relative);
  void set_hit_rect(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t relative);
  // Places the button; -1 for the right or bottom keeps the size (rectangle buttons).
  void move(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t relative);
  void show();
  void hide();

  // Mode bits: 1 the picture, 4 the caption (screens pass 7). Answers 1 when drawn.
  int draw(int32_t layer, uint8_t mode);
  // Answers NOTHING, LEFT_CLICK, RIGHT_CLICK, HOT_KEY, JOYSTICK or HELD. Keys are compared upper case;
  // a joystick binding below 0 is none.
  int poll(int key1, int key2, int8_t joystick_binding, uint8_t right_allowed, uint8_t set_only,
           uint8_t hold_report);
  int poll_double_click(uint8_t right_allowed);

  // Copies the rectangle into the hit rectangle, so the hit area follows the animations.
  void layout() override;

  int32_t press_source = PRESS_LEFT;
  uint8_t created = 0;
  int16_t triangle[6] = {};  // three corners (x, y), given clockwise on the screen
  int16_t hit_x1 = -1, hit_y1 = -1, hit_x2 = -1, hit_y2 = -1;
  uint8_t push_mode = 0;  // 1 answers on release, 0 answers on press and toggles down
  uint8_t down = 0;       // push mode: held down; click mode: checked
  uint8_t highlight = 0;  // for draw callbacks
  uint8_t drawn = 0;
  uint8_t hit_kind = HIT_RECT;
  uint8_t help_mode = HELP_NONE;
  uint8_t sound = 0;
  uint16_t hot_key = 0;
  const BmpRes* table = nullptr;
  ButtonImage images[4];
  char double_click_sound[SOUND_NAME_MAX + 1] = {};
  char help_topic[NAME_LENGTH + 1] = {};
  char help_title[HELP_TITLE_MAX + 1] = {};
  char help_text[HELP_TEXT_MAX + 1] = {};
  char caption[CAPTION_MAX + 1] = {};
  Font2D* font = nullptr;
  uint32_t caption_colour = 0;
  int16_t caption_code1 = 0, caption_code2 = 2, caption_code3 = 0;
  int16_t down_offset_x = 0, down_offset_y = 0;
  ButtonDrawCallback draw_callback = nullptr;

 private:
  // The hit area of this poll, mapped to the screen when scaled.
  struct HitArea {
    int x1, y1, x2, y2;  // rectangle
    int tx[3], ty[3];    // triangle
    bool triangle;
  };
  HitArea hit_area() const;
  int press_test(const HitArea& area, int key1, int key2, int8_t joystick_binding,
                 uint8_t right_allowed) const;
  void play_click() const;
  // The caption in the drawn rectangle, shifted while down.
  void draw_caption(int32_t layer, int x1, int y1, int x2, int y2, float fx, float fy) const;
  void created_common(uint8_t push_mode, uint8_t down_state, uint8_t scale_to_screen, uint8_t enabled,
                      uint8_t shown);
};
