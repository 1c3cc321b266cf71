/*
 * Connects game controllers to the input object and turns their raw state into logical axes,
 * function slots and queued press events. A newly found controller is put into a free slot, where
 * its objects are listed to build the bindings. Polling then copies the device record into the
 * slot's state and compares it with the previous state to find new presses. The state queries read
 * through the same bindings: a positive value n + 1 means axis n, a negative value -(n + 1) means
 * button n, and 0 means unbound.
 */
#include "media/joystick.h"

#include <cstring>

#include "foundation/misc.h"
#include "media/mouse_key.h"
#include "platform/input/input_backend.h"

namespace {

// Function slot of each button.
constexpr int8_t BUTTON_SLOT[JOYSTICK_BUTTONS] = {0, 1, 2, 3, 4, 5, 8, 9, 7, 6, 10, 11};

constexpr int32_t POV_RANGE_MIN = 2147483647;
constexpr int32_t POV_RANGE_MAX = 36000;
constexpr int32_t HAT_AXIS_LIMIT = 127;
constexpr int DEAD_ZONE_PERCENT = 13;

}  // namespace

// Keeps the pointer, which release() later deletes, so the caller must give up ownership. Counts
// and bindings are cleared first because on_object appends to them.
void Joystick::attach(input::InputController* controller) {
  device = controller;
  axis_count = 0;
  button_count = 0;
  std::memset(axis_binding, 0, sizeof(axis_binding));
  std::memset(function_binding, 0, sizeof(function_binding));
  for (const input::ControllerObject& o : device->objects()) on_object(o);
}

void Joystick::on_object(const input::ControllerObject& object) {
  switch (object.type) {
    case input::OBJ_REL_AXIS:
    case input::OBJ_ABS_AXIS: {
      if (axis_count >= JOYSTICK_AXES) return;
      int n = axis_count++;
      // Offsets follow the DirectInput joystick record: axes from byte 0, hats from 32, buttons
      // from 48. Hat 1 is thus at 36 and button 3 at 51.
      axis_offset[n] = 4 * object.instance;
      axis_min[n] = object.has_range ? object.min : -1;
      axis_max[n] = object.has_range ? object.max : 1;
      int8_t bound = static_cast<int8_t>(n + 1);
      switch (object.kind) {
        case input::AxisKind::x:
          axis_binding[0] = bound;
          break;
        case input::AxisKind::y:
          axis_binding[1] = bound;
          break;
        case input::AxisKind::z:
          axis_binding[3] = bound;
          break;
        case input::AxisKind::rz:
          axis_binding[2] = bound;
          break;
        default:
          break;
      }
      return;
    }
    case input::OBJ_POV: {
      if (axis_count >= JOYSTICK_AXES) return;
      int n = axis_count++;
      axis_offset[n] = 32 + 4 * object.instance;
      axis_min[n] = POV_RANGE_MIN;
      axis_max[n] = POV_RANGE_MAX;
      // Both logical hat axes are bound to the first hat; axis_value splits its angle into
      // horizontal and vertical.
      if (object.instance == 0) axis_binding[4] = axis_binding[5] = static_cast<int8_t>(n + 1);
      return;
    }
    case input::OBJ_PUSH_BUTTON:
    case input::OBJ_TOGGLE_BUTTON: {
      if (button_count >= JOYSTICK_BUTTONS) return;
      int n = button_count++;
      button_offset[n] = 48 + object.instance;
      // The seventh button has n = 6, so slot 8 gets -7.
      function_binding[BUTTON_SLOT[n]] = static_cast<int8_t>(-(n + 1));
      return;
    }
    default:
      return;
  }
}

// Clearing the pointer makes a second call harmless and marks the slot as free for
// on_game_controller.
void Joystick::release() {
  if (!device) return;
  device->unacquire();
  delete device;
  device = nullptr;
}

int32_t JoystickState::axis_value(int axis_index) const {
  if (!link || axis_index < 0 || axis_index >= JOYSTICK_LOGICAL_AXES) return 0;
  int b = link->axis_binding[axis_index];
  if (b > 0 && b <= JOYSTICK_AXES) {
    int32_t v = axis[b - 1];
    if (axis_index == 4) {
      // Hat angles are hundredths of a degree clockwise from up, so 4500 is up and right: 127 here
      // and -127 on axis 5. Values that match none of the listed angles, such as a centred hat,
      // give 0.
      if (v == 4500 || v == 9000 || v == 13500) return HAT_AXIS_LIMIT;
      if (v == 22500 || v == 27000 || v == 31500) return -HAT_AXIS_LIMIT;
      return 0;
    }
    if (axis_index == 5) {
      if (v == 0 || v == 4500 || v == 31500 || v == 36000) return -HAT_AXIS_LIMIT;
      if (v == 13500 || v == 18000 || v == 22500) return HAT_AXIS_LIMIT;
      return 0;
    }
    return v;
  }
  if (b < 0 && -b - 1 < 13) return button[-b - 1];
  return 0;
}

// When the result is 0, min and max are left untouched, so callers must check it before using
// them.
int JoystickState::axis_range(int axis_index, int32_t* min, int32_t* max) const {
  if (!link || axis_index < 0 || axis_index >= JOYSTICK_LOGICAL_AXES) return 0;
  int b = link->axis_binding[axis_index];
  if (b == 0 || b > JOYSTICK_AXES) return 0;
  if (b < 0) {
    *min = 0;
    *max = 1;
  } else if (axis_index == 4 || axis_index == 5) {
    *min = -HAT_AXIS_LIMIT;
    *max = HAT_AXIS_LIMIT;
  } else {
    *min = link->axis_min[b - 1];
    *max = link->axis_max[b - 1];
  }
  return 1;
}

// Compares the value with a dead zone of 13 percent of each half range around the middle. For
// -1000 to 1000 the limits are -130 and 130, so 130 is still neutral and 131 gives 1.
int JoystickState::axis_direction(int axis_index) const {
  int32_t min = 0, max = 0;
  if (!axis_range(axis_index, &min, &max)) return 0;
  int64_t c = (static_cast<int64_t>(min) + max) / 2;
  int64_t lo = c + mul_div(static_cast<int32_t>(min - c), DEAD_ZONE_PERCENT, 100);
  int64_t hi = c + mul_div(static_cast<int32_t>(max - c), DEAD_ZONE_PERCENT, 100);
  int64_t v = axis_value(axis_index);
  if (v < lo) return -1;
  if (v > hi) return 1;
  return 0;
}

int JoystickState::direction_code() const {
  int a = axis_direction(0);
  int b = axis_direction(1);
  // The hat is consulted only while both stick axes are neutral, so a stick off centre wins.
  if (a == 0 && b == 0) {
    a = axis_direction(4);
    b = axis_direction(5);
  }
  static constexpr int CODES[3][3] = {
      // b = -1 (up), 0, 1 (down)
      {10, 28, 12},  // a = -1
      {37, 0, 20},   // a = 0
      {11, 34, 13},  // a = 1
  };
  return CODES[a + 1][b + 1];
}

uint8_t JoystickState::is_bound_active(int slot) const {
  if (!link || slot < 0 || slot >= JOYSTICK_SLOTS) return 0;
  int b = link->function_binding[slot];
  if (b < 0 && -b - 1 < 13) return button[-b - 1];
  if (b > 0 && b <= JOYSTICK_AXES) {
    // A bound axis counts as active above the middle of its range: for 0 to 65535, a value of
    // 40000 gives 80000 > 65535. The 64-bit sums avoid overflow.
    return 2 * static_cast<int64_t>(axis[b - 1]) >
                   static_cast<int64_t>(link->axis_min[b - 1]) + link->axis_max[b - 1]
               ? 1
               : 0;
  }
  return 0;
}

// Returns 0 to stop the search for controllers and 1 to go on. A device that fails to open or
// prepare leaves the slot free, and the unique_ptr then destroys it.
int MouseKey::on_game_controller(int device_index) {
  Joystick* slot = nullptr;
  for (Joystick& j : joystick) {
    if (!j.device) {
      slot = &j;
      break;
    }
  }
  if (!slot) return 0;  // stop: every slot is taken
  std::unique_ptr<input::InputController> device = direct_input->open_controller(device_index);
  if (!device) return 1;
  if (device->prepare(window)) slot->attach(device.release());
  return 1;
}

int MouseKey::poll_joysticks(int which) {
  int queued = 0;
  for (int s = 0; s < JOYSTICK_COUNT; s++) {
    // A value of which outside the slot range polls all slots.
    if (which >= 0 && which < JOYSTICK_COUNT && s != which) continue;
    Joystick& j = joystick[s];
    if (!j.device) continue;
    // A failed poll is followed by an attempt to acquire the device again; the slot is skipped
    // when that fails too.
    if (!j.device->poll() && j.device->acquire() == input::AcquireResult::failed) continue;
    input::ControllerRecord record;
    if (!j.device->read_state(record)) continue;

    // This must be a copy taken before the reference below is written through, or no change could
    // be seen.
    JoystickState before = joystick_state[s];
    JoystickState& now = joystick_state[s];
    for (int a = 0; a < j.axis_count; a++) now.axis[a] = record.i32_at(j.axis_offset[a]);
    for (int b = 0; b < j.button_count; b++)
      now.button[b] = (record.byte_at(j.button_offset[b]) & 0x80) ? 1 : 0;
    for (int f = 0; f < JOYSTICK_SLOTS; f++) {
      // Queues an event only when a slot goes from inactive to active, so a held button does not
      // repeat.
      if (now.is_bound_active(f) && !before.is_bound_active(f)) {
        push_joystick_down(s, f, static_cast<int>(now_ms()));
        queued = 1;
      }
    }
  }
  return queued;
}
