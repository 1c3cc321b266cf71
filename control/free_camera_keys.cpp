/*
 * Turns the frame's keyboard and mouse state into steering for the free camera, or into a toggle
 * of the status display, which takes precedence.
 */
#include "control/free_camera_keys.h"

#include "media/mouse_key.h"

namespace {

constexpr float DEGREE = 0.017453292f;
constexpr int32_t F11_KEY = 0x5700;
constexpr int F11_SCAN = 87;
constexpr uint16_t SHIFT_KEYS = 0x3, CONTROL_KEYS = 0xC, ALT_KEYS = 0x30;
constexpr float MOUSE_TURN = 0.2f * DEGREE;
constexpr float WHEEL_STEP = 0.5f;

}  // namespace

FreeCameraSteer free_camera_steer(const MouseKey& input) {
  FreeCameraSteer steer;
  float speed = 1.0f;
  // Ctrl and Alt multiply together, so with both held the speed is 100.
  if (input.shift_state & CONTROL_KEYS) speed *= 5.0f;
  if (input.shift_state & ALT_KEYS) speed *= 20.0f;
  const bool shift = (input.shift_state & SHIFT_KEYS) != 0;
  const uint16_t arrows = input.arrow_bits;
  const float left = (arrows & ARROW_LEFT) ? 1.0f : 0.0f, right = (arrows & ARROW_RIGHT) ? 1.0f : 0.0f;
  const float up = (arrows & ARROW_UP) ? 1.0f : 0.0f, down = (arrows & ARROW_DOWN) ? 1.0f : 0.0f;
  if (shift) {
    steer.side = (right - left) * speed;
    steer.ahead = (down - up) * speed;
  } else {
    steer.turn = (left - right) * speed * DEGREE;
    steer.tilt = (down - up) * speed * DEGREE;
  }
  if (input.right) {
    steer.turn -= static_cast<float>(input.dx) * MOUSE_TURN;
    steer.tilt += static_cast<float>(input.dy) * MOUSE_TURN;
  }
  // The wheel follows the speed keys as well, which the mouse turn above does not: three notches
  // with Ctrl give 3 * 0.5 * 5 = 7.5.
  if (input.dz) steer.nearer = static_cast<float>(input.dz) * WHEEL_STEP * speed;
  if (input.event_key == 'a') steer.rise = speed;
  if (input.event_key == 'z') steer.rise = -speed;
  steer.reset = input.event_key == 'r';
  return steer;
}

void read_camera_keys() {
  // F11 is recognised by either its key code or its scan code, and ends the frame's camera keys.
  if (mouse.event_key == F11_KEY || mouse.event_scan == F11_SCAN) {
    camera_manager.toggle_status_display();
    return;
  }
  if (camera_manager.mode() != CameraManager::FREE_MODE) return;
  camera_manager.steer_free_camera(free_camera_steer(mouse));
}
