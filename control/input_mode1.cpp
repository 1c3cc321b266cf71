// Game-controller hero control: the first stick gives the direction and the pace, the buttons of the
// controller scheme the actions, and a flick of the stick with the hold button a dodge.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "control/hero_actions.h"
#include "control/player_controller.h"
#include "foundation/frame_clock.h"
#include "game/remap_key_system.h"
#include "units/action_codes.h"
#include "units/unit.h"

using namespace act;

namespace {

constexpr float PI = 3.14159265358979f;

// Key actions of the controller scheme.
enum : int {
  KEY_HOLD = 2,
  KEY_GUARD = 12,
  KEY_A = 13,
  KEY_B = 14,
  KEY_JUMP = 16,
  KEY_INTERACT = 17,
  KEY_AIM = 18,
  KEY_HEAL = 19,
  KEY_ENERGY_POTION = 20,
  KEY_ZOOM_IN = 48,
  KEY_ZOOM_OUT = 49,
};

// Flicks of the stick, by the direction they are remembered as.
enum : int32_t { FLICK_AHEAD = 4, FLICK_BACK = 5, FLICK_LEFT = 6, FLICK_RIGHT = 7 };
constexpr uint32_t DOUBLE_FLICK_MS = 300;

// The stick's offset from the centre of an axis; an axis whose range is empty stays centred.
int64_t offset(int32_t value, int32_t min, int32_t max) {
  if (max == min) return 0;
  return int64_t(value) - (int64_t(min) + int64_t(max)) / 2;
}

}  // namespace

int32_t PlayerController::stick_level(const Stick& s) {
  const int64_t dx = offset(s.x, s.min_x, s.max_x), dy = offset(s.y, s.min_y, s.max_y);
  const int64_t mx = dx ? std::llabs(dx) * 16 / (int64_t(s.max_x) - s.min_x) : 0;
  const int64_t my = dy ? std::llabs(dy) * 16 / (int64_t(s.max_y) - s.min_y) : 0;
  const int64_t m = std::max(mx, my);
  return m >= 5 ? 3 : m >= 3 ? 2 : m >= 2 ? 1 : 0;
}

float PlayerController::stick_angle(const Stick& s) {
  const int64_t dx = offset(s.x, s.min_x, s.max_x), dy = offset(s.y, s.min_y, s.max_y);
  if (dx == 0) return dy < 0 ? 90.0f : dy > 0 ? 270.0f : -1.0f;
  const float degrees = float(std::atan2(double(-dy), double(dx))) * 180.0f / PI;
  return through_byte(degrees < 0.0f ? degrees + 360.0f : degrees);
}

int16_t PlayerController::input_mode1() {
  return input_mode1(HeroKeys::read(RemapKeySystem::SCHEME_PAD));
}

int16_t PlayerController::input_mode1(const HeroKeys& keys) {
  // 1. Nothing without a controller.
  Unit* u = hero();
  if (!u || !keys.pad_attached) return 0;
  const uint32_t now = frame_clock.game_ms;

  // 2. The jump timer.
  float jump_held_ms = 0.0f;
  const bool jump_fired = jump_timer(keys.down(KEY_JUMP), jump_held_ms);

  // 3. The stick.
  const int32_t code = keys.stick_code;
  const float angle = stick_angle(keys.stick);
  const int32_t level = stick_level(keys.stick);
  frame_stick_level = level;
  const float time_left = animation_time_left();
  const bool hold = keys.down(KEY_HOLD);

  // 4. Flicks: a flick counts twice only when the stick came back to rest in between.
  if (tap_code != 0 && level <= 1) tap_released = 1;
  int32_t flick = 0;
  if (level == 3) {
    if (angle >= 85.0f && angle <= 95.0f)
      flick = FLICK_AHEAD;
    else if (hold && angle >= 175.0f && angle <= 185.0f)
      flick = FLICK_LEFT;
    else if (hold && angle >= 265.0f && angle <= 275.0f)
      flick = FLICK_BACK;
    else if (hold && (angle <= 5.0f || angle >= 355.0f))
      flick = FLICK_RIGHT;
  }
  int32_t double_flick = 0;
  if (flick != 0 && flick == tap_code && tap_released == 1 && now - tap_time < DOUBLE_FLICK_MS)
    double_flick = flick;
  if (flick != 0) {
    tap_code = flick;
    tap_time = now;
    tap_released = 0;
  }

  // 5, 6. Quick potions; attack key A stands back for the energy attack.
  quick_potions(keys, KEY_HEAL, KEY_ENERGY_POTION);
  const bool key_a = keys.hit(KEY_A) && !keys.hit(KEY_B);
  const bool key_b = keys.hit(KEY_B) && !keys.hit(KEY_A);

  // 7. Aiming.
  if (aiming) return aim_input(keys.down(KEY_AIM), key_a, angle, level);

  // 8, 9, 10. Zoom; riding and climbing have their own steps.
  const int32_t zoom = keys.hit(KEY_ZOOM_OUT) ? 2 : keys.hit(KEY_ZOOM_IN) ? 1 : 0;
  if (riding) {
    zoom_camera(zoom);
    return ride_input(keys.hit(KEY_INTERACT), key_a, key_b, hold, angle, code, level);
  }
  if (item_control) return item_input(hold, angle, code, level);

  // 11, 12, 13. The interaction key; a paused game; aiming.
  interaction_chain(keys.hit(KEY_INTERACT));
  if (!keys.game_running) return 0;
  if (start_aim(keys.down(KEY_AIM))) return 1;

  // 14. Guard, down attack, attacks.
  zoom_camera(zoom);
  const bool guard_key = keys.down(KEY_GUARD);
  if (down_attack(guard_key) || guard(guard_key) || attack(key_a, key_b, double_flick == FLICK_AHEAD) ||
      energy_attack(keys.hit(KEY_A) && keys.hit(KEY_B)))
    return 1;

  // 15. Mounts, ladders and jumps; the jump's reach follows the stick.
  if (!u->is_strafing() &&
      (mount_or_climb(keys.hit(KEY_INTERACT)) || jump(jump_fired, level, angle, jump_held_ms)))
    return 1;

  // 16. Dodges.
  if (dodge_tap(double_flick, FLICK_BACK, FLICK_RIGHT, FLICK_LEFT, true)) return 1;

  // 17, 18. Walking and running where the stick points.
  hold_camera_heading(hold);
  if (!hold || level == 0) {
    if (u->is_strafing()) u->stop(0, 1);
    steer(angle, level, time_left);
    run_or_stop(code, hold);
    return 0;
  }

  // 19. The hold button makes side steps by the stick's direction.
  const bool ahead = code == 37 || code == 10 || code == 11, back = code == 20 || code == 12 || code == 13;
  const bool left = code == 28 || code == 10 || code == 12, right = code == 34 || code == 11 || code == 13;
  step_move(ahead, back, left, right);
  return 1;
}
