// One queued input event.
#pragma once

#include <cstdint>

#include "media/joystick.h"

enum InputEventKind : int32_t {
  INPUT_LEFT_DOWN = 0,
  INPUT_RIGHT_DOWN = 1,
  INPUT_KEY_DOWN = 2,
  INPUT_JOYSTICK_DOWN = 3,
  INPUT_LEFT_UP = 4,
  INPUT_RIGHT_UP = 5,
  INPUT_KEY_UP = 6,
  INPUT_JOYSTICK_UP = 7,
};

struct InputEvent {
  int32_t kind;
  int32_t time;          // ms
  uint16_t shift_state;  // when queued
  int32_t x;
  int32_t y;
  int32_t key;       // scan code for key events, else 0
  uint8_t joystick;  // controller slot for controller events, else 0
  uint8_t slot;      // function slot for controller events, else 0
  JoystickState joystick_state;
};
