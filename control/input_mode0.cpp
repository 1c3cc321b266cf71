// Keyboard hero control: the hero runs where four direction keys point relative to the camera; a
// hold key turns them into side steps and double taps into dodges.
#include <algorithm>

#include "control/char_move_settings.h"
#include "control/control_imports.h"
#include "control/hero_actions.h"
#include "control/player_controller.h"
#include "foundation/frame_clock.h"
#include "game/remap_key_system.h"
#include "media/mouse_key.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/unit.h"

using namespace act;

namespace {

// Key actions of the keyboard scheme.
enum : int {
  // These numbers index the held and pressed arrays that HeroKeys::read fills, so a change here
  // must match the actions the remap system keeps under the keyboard scheme.
  KEY_HOLD = 3,
  KEY_AHEAD = 4,
  KEY_BACK = 5,
  KEY_LEFT = 8,
  KEY_RIGHT = 9,
  KEY_GUARD = 12,
  KEY_A = 13,
  KEY_B = 14,
  KEY_ENERGY = 15,
  KEY_JUMP = 16,
  KEY_INTERACT = 17,
  KEY_AIM = 18,
  KEY_HEAL = 19,
  KEY_ENERGY_POTION = 20,
  KEY_ZOOM_IN = 48,
  KEY_ZOOM_OUT = 49,
};

// Taps remembered for double taps: ahead, and with the hold key back, left and right.
enum : int32_t { TAP_AHEAD = 4, TAP_BACK = 5, TAP_LEFT = 6, TAP_RIGHT = 7 };
// The comparison is strict: a second tap 299 ms after the first counts, one after 300 ms does not.
constexpr uint32_t DOUBLE_TAP_MS = 300;
// Shift-state bits under which the energy potion key is left alone.
constexpr uint16_t NO_ENERGY_POTION_SHIFT = (1u << 4) | (1u << 5);

}  // namespace

// Takes one snapshot of keys, mouse and pad, which the whole input step then works from. Since the
// modes also accept a ready HeroKeys, anything they need from the devices belongs in here. Slot 0
// of the key arrays is not filled, as the actions start at 1.
HeroKeys HeroKeys::read(int scheme) {
  HeroKeys k;
  for (int a = 1; a < ACTIONS; ++a) {
    k.held[a] = remap_key_system.is_down(scheme, a) != 0;
    k.pressed[a] = remap_key_system.is_pressed(scheme, a) != 0;
  }
  k.key_event = mouse.event_key != 0;
  k.shift_state = mouse.shift_state;
  k.game_running = control_imports.game_running();
  k.sum_dx = mouse.sum_dx;
  k.sum_dy = mouse.sum_dy;
  k.last_dx = mouse.prev_dx;
  k.last_dy = mouse.prev_dy;
  k.last_dz = mouse.prev_dz;
  for (int b = 0; b < 2; ++b) {
    k.clicks[b] = mouse.click_count_in(0, 0, screen_width() - 1, screen_height() - 1, b);
    k.press_x[b] = mouse.press_x(b);
    k.press_y[b] = mouse.press_y(b);
  }
  k.pad_attached = mouse.joystick[0].device != nullptr;
  // Without a pad the stick fields are not filled, so pad_attached has to be tested before they
  // are used, as input_mode1 does.
  if (k.pad_attached) {
    const JoystickState& j = mouse.joystick_state[0];
    k.stick.x = j.axis_value(0);
    k.stick.y = j.axis_value(1);
    j.axis_range(0, &k.stick.min_x, &k.stick.max_x);
    j.axis_range(1, &k.stick.min_y, &k.stick.max_y);
    k.stick_code = j.direction_code();
  }
  return k;
}

// Each call with the key held adds the frame's time, so call it once a frame. With a limit of 400
// ms, three held frames of 50 ms give 150 and do not fire; on the release the threshold drops to
// 1, and the jump fires with held_ms 150. A key that stays down after the timer has fired starts a
// new count from 0.
bool PlayerController::jump_timer(bool held, float& held_ms) {
  // The jump fires on release, or by itself once held JUMPMAXD ms.
  if (held) jump_hold_ms += frame_clock.game_elapsed_ms;
  const int32_t threshold = held ? std::max(1, CharMoveSettings::jump_max_ms) : 1;
  held_ms = 0.0f;
  if (jump_hold_ms < threshold) return false;
  held_ms = float(jump_hold_ms);
  jump_hold_ms = 0;
  return true;
}

// The first of the five calls that succeeds ends the chain. When none does, the barracks and the
// workshop are both tried. Nothing is returned, so the caller's step goes on either way.
void PlayerController::interaction_chain(bool key) {
  if (key && !free_prisoner() && !interact_unit() && !hire_mercenary() && !recruit_unit() &&
      !interact_item()) {
    open_barracks();
    open_workshop();
  }
}

void PlayerController::dodge(int16_t code, bool needs_record) {
  Unit* u = hero();
  if (!u || !u->can_take_command() || u->jump_flag == 1 || u->action == IDLEUP || u->action == IDLEDN) return;
  // With needs_record set, a unit whose animation group has no entry for the action does not
  // dodge. The controller mode asks for this check, the keyboard mode does not.
  if (needs_record && (!u->anim_group || u->anim_group->find_action(code) <= 0)) return;
  u->set_action(code, 0, 1);
}

void PlayerController::quick_potions(const HeroKeys& keys, int heal_key, int energy_key) {
  if (keys.hit(heal_key)) quick_heal(0);
  if (keys.hit(energy_key) && !(keys.shift_state & NO_ENERGY_POTION_SHIFT)) quick_energy(0);
}

// Returns -1 to let the caller go on, while 0 or 1 is the caller's own answer. The interaction
// chain comes before the pause test, so that key still answers in a paused game, but aiming,
// camera heading and zoom do not.
int16_t PlayerController::interact_aim_zoom(const HeroKeys& keys, int interact_key, int aim_key, bool hold,
                                            int32_t zoom) {
  interaction_chain(keys.hit(interact_key));
  if (!keys.game_running) return 0;
  if (start_aim(keys.hit(aim_key))) return 1;
  hold_camera_heading(hold);
  zoom_camera(zoom);
  return -1;
}

// Returns true for a matching tap even when dodge() refuses it, so the tap ends the step and does
// not turn into running. A double tap ahead matches none of the three and is left to the attack.
bool PlayerController::dodge_tap(int32_t tap, int32_t back, int32_t right, int32_t left, bool needs_record) {
  if (tap == 0 || (tap != back && tap != right && tap != left)) return false;
  dodge(tap == back ? JUMP_B : tap == right ? JUMP_R : JUMP_L, needs_record);
  return true;
}

int16_t PlayerController::input_mode0() {
  return input_mode0(HeroKeys::read(RemapKeySystem::SCHEME_KEYBOARD));
}

// The steps stand in order of priority, and the first one that returns ends the frame for those
// below it. Moving a step changes which action wins when several keys are down.
int16_t PlayerController::input_mode0(const HeroKeys& keys) {
  Unit* u = hero();
  if (!u) return 0;
  const uint32_t now = frame_clock.game_ms;

  // 1. The jump timer.
  float jump_held_ms = 0.0f;
  // Runs before the steps that can return, so the hold time also counts while the hero aims, rides
  // or climbs. The result lives for this frame only: if an earlier step returns, the fired jump is
  // dropped.
  const bool jump_fired = jump_timer(keys.down(KEY_JUMP), jump_held_ms);

  // 2. Directions.
  const bool ahead = keys.down(KEY_AHEAD), back = keys.down(KEY_BACK), left = keys.down(KEY_LEFT),
             right = keys.down(KEY_RIGHT);
  const bool hold = keys.down(KEY_HOLD);
  // Back gives 20 only when none of the other three is held; ahead with back gives 37. Zero means
  // no direction, which the side steps further down rely on.
  const int32_t code = ahead || left || right ? 37 : back ? 20 : 0;
  const float angle = direction_angle(ahead, back, left, right);
  // A key has no half pace, so the speed is either 0 or 3, the top level that stick_level gives
  // for a controller.
  const int32_t speed = ahead || back || left || right ? 3 : 0;
  const float time_left = animation_time_left();

  // 3. Double taps.
  int32_t double_tap = 0;
  // The tap memory changes only in frames with a key event. An event that is no tap stores 0, so
  // another key between two taps breaks the pair.
  if (keys.key_event) {
    int32_t tap = 0;
    if (keys.hit(KEY_AHEAD))
      tap = TAP_AHEAD;
    else if (hold && keys.hit(KEY_BACK))
      tap = TAP_BACK;
    else if (hold && keys.hit(KEY_LEFT))
      tap = TAP_LEFT;
    else if (hold && keys.hit(KEY_RIGHT))
      tap = TAP_RIGHT;
    // Taps ahead at 1000 and 1250 ms make a double tap. The second is stored as well, so a third
    // at 1400 counts as a double tap again.
    if (tap_code != 0 && now - tap_time < DOUBLE_TAP_MS && tap == tap_code) double_tap = tap;
    tap_code = tap;
    tap_time = now;
  }

  // 4. Quick potions.
  quick_potions(keys, KEY_HEAL, KEY_ENERGY_POTION);

  // 5. Aiming.
  if (aiming) {
    // This call may end the aiming. In that case the frame goes on with the normal steps and does
    // not return the aim's answer.
    const int16_t r = aim_input(keys.hit(KEY_AIM), keys.hit(KEY_A), angle, speed);
    if (aiming) return r;
  }

  // 6, 7, 8. Zoom; riding and climbing have their own steps.
  const int32_t zoom = keys.hit(KEY_ZOOM_OUT) ? 2 : keys.hit(KEY_ZOOM_IN) ? 1 : 0;
  if (riding) {
    zoom_camera(zoom);
    return ride_input(keys.hit(KEY_INTERACT), keys.hit(KEY_A), keys.hit(KEY_B), hold, angle,
                      direction_code(ahead, back, left, right), speed);
  }
  if (item_control) return item_input(hold, angle, direction_code(ahead, back, left, right), speed);

  // 9 to 12. The interaction key, a paused game, aiming, the held heading and the zoom.
  if (const int16_t r = interact_aim_zoom(keys, KEY_INTERACT, KEY_AIM, hold, zoom); r >= 0) return r;

  // 13. Guard, down attack, attacks.
  const bool guard_key = keys.down(KEY_GUARD) || keys.hit(KEY_GUARD);
  // The calls are tried from left to right until one acts. They are also made with no key down, so
  // that they can follow a release. A double tap ahead goes to attack() as its third argument.
  if (down_attack(guard_key) || guard(guard_key) ||
      attack(keys.hit(KEY_A), keys.hit(KEY_B), double_tap == TAP_AHEAD) ||
      energy_attack(keys.hit(KEY_ENERGY)))
    return 1;

  // 14. Mounts, ladders and jumps.
  if (!u->is_strafing()) {
    // The same press has already gone through interaction_chain, which does not end the step, so
    // one press can reach both.
    if (mount_or_climb(keys.hit(KEY_INTERACT))) return 1;
    const int held_directions = int(ahead) + int(back) + int(left) + int(right);
    // A jump needs at most one direction key: standing or ahead alone will do, ahead with left
    // will not, and the fired jump is then lost.
    if (held_directions <= 1 && jump(jump_fired, speed, angle, jump_held_ms)) return 1;
  }

  // 15. Dodges.
  if (dodge_tap(double_tap, TAP_BACK, TAP_RIGHT, TAP_LEFT, false)) return 1;

  // 16. Side steps.
  if (hold && code != 0) {
    hold_camera_heading(true);
    step_move(ahead, back, left, right);
    return 1;
  }

  // 17. Running, steering, stopping.
  if (u->is_strafing()) u->stop(0, 1);
  steer(angle, speed, time_left);
  run_or_stop(code, hold);
  return 0;
}
