// Game controllers: each controller's axes, hat and buttons bound to six logical axes and fourteen
// function slots. Logical axes: 0 X, 1 Y, 2 Rz, 3 Z, 4 hat left-right, 5 hat up-down.
#pragma once

#include <cstdint>

namespace input {
class InputController;
struct ControllerObject;
}  // namespace input

struct Joystick;

inline constexpr int JOYSTICK_COUNT = 4;
inline constexpr int JOYSTICK_AXES = 10;
inline constexpr int JOYSTICK_BUTTONS = 12;
inline constexpr int JOYSTICK_LOGICAL_AXES = 6;
inline constexpr int JOYSTICK_SLOTS = 14;

// The state of one controller slot. The queries read the bindings of the linked Joystick.
struct JoystickState {
  Joystick* link;
  int32_t axis[JOYSTICK_AXES];  // raw values; a hat in hundredths of degrees, 0xFFFFFFFF centred
  uint8_t button[13];           // 1 while pressed

  // Value of logical axis 0..5.
  int32_t axis_value(int axis) const;
  // Range of a bound logical axis; answers 0 (min and max untouched) when it is unbound.
  int axis_range(int axis, int32_t* min, int32_t* max) const;
  // -1, 0 or 1 outside the dead zone (the middle 13 % of each half of the range).
  int axis_direction(int axis) const;
  // 10 up-left, 11 up-right, 12 down-left, 13 down-right, 37 up, 20 down, 28 left, 34 right, 0.
  int direction_code() const;
  // State of function slot 0..13.
  uint8_t is_bound_active(int slot) const;
};

struct Joystick {
  input::InputController* device;  // owned; null while the slot is free
  int32_t index;
  int8_t axis_count;
  int8_t button_count;
  int32_t axis_offset[JOYSTICK_AXES];
  int32_t button_offset[JOYSTICK_BUTTONS];
  int32_t axis_min[JOYSTICK_AXES];
  int32_t axis_max[JOYSTICK_AXES];
  int8_t axis_binding[JOYSTICK_LOGICAL_AXES];  // 1-based axis number, 0 unbound
  int8_t function_binding[JOYSTICK_SLOTS];     // -(n + 1) button n, > 0 an axis, 0 unbound

  // Takes the device (owned from now on) and binds its objects.
  void attach(input::InputController* controller);
  void on_object(const input::ControllerObject& object);
  // Releases the device; the slot becomes free.
  void release();
};
