// The input object (global `mouse`): the live state of the mouse, the keyboard and up to four game
// controllers, and a ring of input events. `poll` runs on every main-loop pass and reads the mouse
// and keyboard buffers; the input pass takes one event per frame with `next_event` (which also
// polls the controllers), and the screens ask the current event through the click and area tests.
// Controllers: media/joystick.*; keyboard and key codes: media/keyboard.cpp and media/key_codes.*;
// click and area tests: media/input_queries.cpp.
//
// Wiring: the engine start calls mouse.init (os::main_window(), nullptr, the display mode), then
// mouse_cursor.init and mouse_cursor.set_cursor (1), and ends with mouse.hide_cursor; the
// activation handlers call mouse.reacquire and mouse.unacquire; the main loop calls mouse.poll on
// every pass and mouse.next_event once per frame in the input pass; once per frame it copies dx, dy,
// dz into prev_dx, prev_dy, prev_dz and zeroes them, calls clear_accumulated_motion and copies
// shift_state into prev_shift_state; the engine stop calls mouse_cursor.deinit and mouse.deinit.
#pragma once

#include <cstdint>
#include <memory>

#include "media/display_mode.h"
#include "media/input_event.h"
#include "media/joystick.h"

namespace input {
class InputBackend;
struct ControllerObject;
}  // namespace input

class MouseKey;

// Keyboard-layout plug-in hooks (C calling convention in the plug-in).
using MouseKeyUpdateSkeyState = void (*)(MouseKey* input);
using MouseKeyProcessKeyMessage = int (*)(MouseKey* input, int32_t* scan, int32_t* data, int32_t time);
using MouseKeyIsKey = int (*)(int32_t* scan, int32_t* shift, int32_t* expected, int32_t* flags,
                              int32_t* answer);
using MouseKeyCheckKeyboardLayout = int (*)(const char* layout_name);

// The translation hook of the bound plug-in, program-wide.
extern MouseKeyIsKey mousekey_is_key;

// Shift-state bits.
inline constexpr uint16_t SHIFT_LSHIFT = 0x0001;
inline constexpr uint16_t SHIFT_RSHIFT = 0x0002;
inline constexpr uint16_t SHIFT_LCTRL = 0x0004;
inline constexpr uint16_t SHIFT_RCTRL = 0x0008;
inline constexpr uint16_t SHIFT_LALT = 0x0010;
inline constexpr uint16_t SHIFT_RALT = 0x0020;
inline constexpr uint16_t SHIFT_NUM_LOCK = 0x0040;
inline constexpr uint16_t SHIFT_CAPS_LOCK = 0x0080;
inline constexpr uint16_t SHIFT_SCROLL_LOCK = 0x0100;
inline constexpr uint16_t SHIFT_INSERT = 0x0200;

// Arrow bits.
inline constexpr uint16_t ARROW_LEFT = 1;
inline constexpr uint16_t ARROW_RIGHT = 2;
inline constexpr uint16_t ARROW_UP = 4;
inline constexpr uint16_t ARROW_DOWN = 8;

// Match flags of translate_key and matches_key_name.
inline constexpr int KEY_NEED_SHIFT = 0x0002;
inline constexpr int KEY_NEED_CTRL = 0x0004;
inline constexpr int KEY_NEED_ALT = 0x0008;
inline constexpr int KEY_NEED_KEYPAD = 0x0010;
inline constexpr int KEY_MATCH_LOWER = 0x0100;
inline constexpr int KEY_IGNORE_SHIFT = 0x0200;
inline constexpr int KEY_IGNORE_CTRL = 0x0400;
inline constexpr int KEY_IGNORE_ALT = 0x0800;
inline constexpr int KEY_MATCH_CAPS = 0x2000;
inline constexpr int KEY_IGNORE_KEYPAD = 0x4000;
inline constexpr int KEY_APPLY_SHIFT = 0x8000;

inline constexpr int INPUT_RING_SIZE = 20;

struct ButtonClick {
  int32_t press_x;
  int32_t press_y;
  int32_t release_x;
  int32_t release_y;
  int32_t click_count;  // 1 single, 2 double, 3 triple ...
  int32_t press_time;
  int32_t release_time;
};

// 1 when (px, py) lies inside or on the triangle whose corners run clockwise on the screen.
int point_in_triangle(int x1, int y1, int x2, int y2, int x3, int y3, int px, int py);

class MouseKey {
 public:
  MouseKey();
  ~MouseKey();
  MouseKey(const MouseKey&) = delete;
  MouseKey& operator=(const MouseKey&) = delete;

  // `window` is the main window's handle (os::main_window()); `given` an input backend to use
  // instead of SDL's (not owned); `mode` the display mode, whose mouse bounds and wheel range the
  // mouse keeps to.
  void init(void* window, input::InputBackend* given, const DisplayMode& mode);
  void deinit();
  void unacquire();
  void reacquire();

  int poll();
  void flush();
  int next_event();
  void push_event(const InputEvent& event);
  void push_key_down(int scan, int time);
  void push_key_up(int scan, int time);
  void push_joystick_down(int joystick_index, int slot, int time);
  void push_joystick_up(int joystick_index, int slot, int time);

  void set_mouse_area(int left, int top, int right, int bottom, int mode);
  void reset_mouse_area();
  void push_origin(int ox, int oy, int saved[2]);
  void pop_origin(const int saved[2]);
  void offset_click_positions(int dx, int dy);

  void hide_cursor();
  void show_cursor();
  // Only matter for a software cursor; the SDL cursor needs neither.
  void set_cursor_area(int x1, int y1, int x2, int y2);
  void refresh_cursor();

  int is_key_event() const { return event_scan; }
  int has_mouse_event() const { return has_mouse_event_flag; }
  int has_joystick_event() const { return has_joystick_event_flag; }
  int press_x(int button) const;
  int press_y(int button) const;
  void clear_accumulated_motion();

  // Controllers.
  int on_game_controller(int device_index);
  int poll_joysticks(int which);

  // Keyboard.
  void init_keyboard();
  void read_lock_keys();
  int key_message(int scan, int data, int time);
  int translate_key(int scan, uint16_t shift, uint16_t expected, int flags);
  int matches_key_name(int scan, uint16_t shift, const char* name, int flags);
  void load_layout_plugin();
  void bind_layout_plugin(const char* file);
  void unload_layout_plugin();

  // Area tests on the live position.
  int is_mouse_in(int x1, int y1, int x2, int y2) const;
  int is_mouse_in_triangle(int x1, int y1, int x2, int y2, int x3, int y3) const;
  int is_button_down_in(int x1, int y1, int x2, int y2, int sel) const;
  // Tests of the current event; sel 0 left, 1 right, 2 either; answers 1 left, 2 right.
  int clicked_in(int x1, int y1, int x2, int y2, int sel) const;
  int clicked_in_triangle(int x1, int y1, int x2, int y2, int x3, int y3, int sel) const;
  int double_clicked_in(int x1, int y1, int x2, int y2, int sel) const;
  int double_clicked_in_triangle(int x1, int y1, int x2, int y2, int x3, int y3, int sel) const;
  int click_count_in(int x1, int y1, int x2, int y2, int sel) const;
  int click_count_in_triangle(int x1, int y1, int x2, int y2, int x3, int y3, int sel) const;
  int click_count(int sel) const;
  int released_in(int x1, int y1, int x2, int y2, int sel) const;
  int released_in_triangle(int x1, int y1, int x2, int y2, int x3, int y3, int sel) const;
  int released(int sel) const;
  int quick_clicked_in(int x1, int y1, int x2, int y2, int sel) const;
  int quick_clicked_in_triangle(int x1, int y1, int x2, int y2, int x3, int y3, int sel) const;
  int quick_clicked(int sel) const;
  int is_button_held(int sel) const;
  int held_in_for(int x1, int y1, int x2, int y2, int sel, unsigned ms) const;
  int key_repeat_count() const;
  void clear_click();

  // The millisecond clock of the input devices.
  uint32_t now_ms() const;

  uint8_t initialised = 0;
  uint8_t deactivated = 0;
  uint8_t refresh_lock_keys = 0;
  input::InputBackend* direct_input = nullptr;
  uint8_t owns_direct_input = 0;
  void* window = nullptr;
  void* layout_module = nullptr;
  MouseKeyUpdateSkeyState mousekey_update_skey_state = nullptr;
  MouseKeyProcessKeyMessage mousekey_process_key_message = nullptr;

  int32_t x = 0, y = 0;
  int32_t wheel = 0;
  int32_t left = 0, right = 0, middle = 0;
  int32_t dx = 0, dy = 0, dz = 0;
  int32_t prev_dx = 0, prev_dy = 0, prev_dz = 0;
  int32_t sum_dx = 0, sum_dy = 0, sum_dz = 0;
  uint8_t key_down[256] = {};
  uint16_t shift_state = 0;
  uint16_t prev_shift_state = 0;
  uint16_t arrow_bits = 0;
  JoystickState joystick_state[JOYSTICK_COUNT] = {};
  JoystickState prev_joystick_state[JOYSTICK_COUNT] = {};
  Joystick joystick[JOYSTICK_COUNT] = {};
  DisplayMode screen = {};  // the display mode given at init
  int32_t area_left = 0, area_top = 0, area_right = 0, area_bottom = 0;
  int32_t wheel_min = 0, wheel_max = 0;
  int32_t area_mode = 0;
  int32_t repeat_delay = 500;
  int32_t repeat_interval = 100;
  int32_t origin_x = 0, origin_y = 0;
  uint16_t event_shift_state = 0;
  uint8_t has_mouse_event_flag = 0;
  uint8_t has_joystick_event_flag = 0;
  int32_t event_kind = 0;
  ButtonClick click[2] = {};
  int32_t event_scan = 0;
  int32_t event_key = 0;
  int32_t event_time = 0;
  uint8_t event_joystick = 0;
  uint8_t event_slot = 0;
  JoystickState event_joystick_state = {};
  uint8_t button_held[2] = {};
  int32_t held_scan = 0, held_key = 0, held_time = 0;
  InputEvent ring[INPUT_RING_SIZE] = {};
  int32_t write_index = 0;
  int32_t read_index = 0;

 private:
  void queue_event(int kind, int time, int key, int joystick_index, int slot);
  void mouse_item(uint32_t ofs, uint32_t data, uint32_t time, bool& moved);
  void clamp_x();
  void clamp_y();
  void move_cursor();
  void take_event_copies(const InputEvent& e);
  int pending_count() const;
};

extern MouseKey mouse;
