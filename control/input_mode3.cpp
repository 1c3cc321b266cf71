// Mouse-look hero control: the mouse turns the hero and tilts the camera, ahead runs where he faces,
// left and right side-step, back steps back, and the wheel zooms.
#include <algorithm>
#include <cmath>

#include "control/hero_actions.h"
#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/math3d.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/config.h"
#include "game/remap_key_system.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"

using namespace act;

namespace {

constexpr float PI = 3.14159265358979f;
// Multiplying degrees by DEG gives radians and dividing radians by DEG gives degrees. Move angles
// here are in degrees; headings, pitches and facings are in radians.
constexpr float DEG = PI / 180.0f;
// The hero camera's pitch range: 20 degrees down to 35 up.
constexpr float PITCH_MIN = -0.34906584f, PITCH_MAX = 0.61086524f;
// The most an attacking hero turns in one step.
constexpr int32_t ATTACK_TURN_LIMIT = 45;
// The limit is inclusive: a tap at 1000 ms pairs with one at 1299 but not with one at 1300.
constexpr uint32_t DOUBLE_TAP_MS = 299;

// Key actions of the mouse scheme.
enum : int {
  // The four directions must stay consecutive and non-zero: the double-tap loop runs from
  // KEY_AHEAD to KEY_RIGHT, and tap_code uses 0 for no tap.
  KEY_AHEAD = 4,
  KEY_BACK = 5,
  KEY_LEFT = 6,
  KEY_RIGHT = 7,
  KEY_WALK = 10,
  KEY_GUARD = 12,
  KEY_A = 13,
  KEY_B = 14,
  KEY_ENERGY = 15,
  KEY_JUMP = 16,
  KEY_INTERACT = 17,
  KEY_AIM = 18,
  KEY_HEAL = 19,
  KEY_ENERGY_POTION = 20,
  KEY_CHAIN = 21,
  KEY_ZOOM_IN = 48,
  KEY_ZOOM_OUT = 49,
};

// Relies on the order of the action codes: whatever lies between H_MNT_L and H_DMNT_R blocks the
// mouse look.
bool mounting(int16_t action) {
  return action >= H_MNT_L && action <= H_DMNT_R;
}

// The target values of the camera the camera manager's mode selects.
CameraView target_values() {
  if (!camera_manager.motions) return CameraView{};
  return camera_manager.camera(camera_manager.mode()).get_target();
}

void restart_camera0(const CameraView& v) {
  if (camera_manager.motions) camera_manager.camera(0).restart(v, Misc::now_ms());
}

// Whether the ground under the eye of the view lies above the eye.
bool eye_under_ground(const CameraView& v) {
  D3DMATRIX m;
  matrix_orientation(m, v.heading, v.pitch, v.roll, v.distance);
  // The matrix's last row gives the eye's offset, so the target is added to get its place in the
  // world.
  const D3DVECTOR eye{m.m[3][0] + v.target.x, m.m[3][1] + v.target.y, m.m[3][2] + v.target.z};
  // The uppermost floor at the eye's spot, looked for from high above.
  constexpr float ABOVE = 100000.0f;
  D3DVECTOR normal;
  float height = 0.0f;
  PathSpace* space = nullptr;
  int32_t polygon = 0;
  physis_sys.ground_at(normal, height, space, polygon, 0, eye.x, eye.y, eye.z + ABOVE, 0.0f, 0);
  // Where no space is found the answer is false, so the tilt is allowed.
  return space && height > eye.z;
}

// The pitch tilted by `degrees`, clamped; a downward tilt into the ground keeps the old pitch.
void tilt(CameraView& v, int32_t degrees, bool downward) {
  const float before = v.pitch;
  v.pitch = std::clamp(v.pitch + float(degrees) * DEG, PITCH_MIN, PITCH_MAX);
  // The test needs the new, clamped pitch, since the eye's place depends on it.
  if (downward && eye_under_ground(v)) v.pitch = before;
}

}  // namespace

// Turns a mouse movement into a direction and a speed of 1 to 3, taken from the larger axis.
// Angles run from 0 at the right through 90 at the top, so dy is negated: dx 3, dy 3 gives -45,
// stored as 315, with speed 3. No movement gives angle -1 and speed 0.
void PlayerController::mouse_aim_angle(int32_t dx, int32_t dy, float& angle, int32_t& speed) {
  if (dx == 0 && dy == 0) {
    angle = -1.0f;
    speed = 0;
    return;
  }
  if (dx == 0)
    angle = dy < 0 ? 90.0f : 270.0f;
  else if (dy == 0)
    angle = dx > 0 ? 0.0f : 180.0f;
  else {
    angle = std::atan2(float(-dy), float(dx)) / DEG;
    if (angle < 0.0f) angle += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360, which becomes 0 here.
    if (angle >= 360.0f) angle -= 360.0f;
  }
  const int32_t most = std::max(std::abs(dx), std::abs(dy));
  speed = most >= 3 ? 3 : most >= 2 ? 2 : 1;
}

int16_t PlayerController::input_mode3() {
  return input_mode3(HeroKeys::read(RemapKeySystem::SCHEME_MOUSE));
}

// The steps stand in order of priority: one that takes the input returns at once, so moving a step
// changes which action wins when keys coincide.
int16_t PlayerController::input_mode3(const HeroKeys& keys) {
  Unit* u = hero();
  if (!u) return 0;
  const uint32_t now = frame_clock.game_ms;

  // 1. The jump timer.
  float jump_held_ms = 0.0f;
  // Called ahead of the early returns, so the timer also sees the key while he aims, rides or
  // climbs; only step 14 uses the result.
  const bool jump_fired = jump_timer(keys.down(KEY_JUMP), jump_held_ms);

  // 2. Directions and zoom.
  const bool ahead = keys.down(KEY_AHEAD), back = keys.down(KEY_BACK), left = keys.down(KEY_LEFT),
             right = keys.down(KEY_RIGHT);
  const int32_t code = direction_code(ahead, back, left, right);
  float angle = direction_angle(ahead, back, left, right);
  int32_t speed = ahead || back || left || right ? 3 : 0;
  // Read before step 17 can stop a side-step, so steer gets the time left of the animation that
  // was running when the step began.
  const float time_left = animation_time_left();
  // 2 zooms out and 1 zooms in; a key beats the wheel.
  const int32_t zoom = keys.hit(KEY_ZOOM_OUT)  ? 2
                       : keys.hit(KEY_ZOOM_IN) ? 1
                       : keys.last_dz < 0      ? 2
                       : keys.last_dz > 0      ? 1
                                               : 0;

  // 3. Double taps.
  int32_t double_tap = 0;
  // Must come before the new tap is stored, or each tap would pair with itself.
  if (tap_code != 0 && now - tap_time <= DOUBLE_TAP_MS && keys.hit(tap_code)) double_tap = tap_code;
  // An event that hits no direction forgets the last tap. When several are hit together, the
  // lowest code wins, ahead first.
  if (keys.key_event) {
    tap_code = 0;
    for (int k = KEY_AHEAD; k <= KEY_RIGHT && !tap_code; ++k)
      if (keys.hit(k)) tap_code = k;
    tap_time = now;
  }

  // 4, 5. Aiming steers by the mouse; quick potions.
  if (aiming) mouse_aim_angle(keys.last_dx, keys.last_dy, angle, speed);
  quick_potions(keys, KEY_HEAL, KEY_ENERGY_POTION);

  // 6. Aiming: the keys only step.
  if (aiming) {
    aim_mouse_dx = keys.last_dx;
    aim_mouse_dy = keys.last_dy;
    aim_input(keys.hit(KEY_AIM), keys.hit(KEY_A), angle, speed);
    // Opposite keys return without stepping or stopping, so the current movement is left as it is.
    if (left && right) return 1;
    if (left || right) {
      step_move(ahead, back, left, right);
    } else if (back) {
      step_move(false, true, false, false);
    } else {
      hold_camera_heading(false);
      if (u->is_strafing()) u->set_simple_action(IDLE);
    }
    if (!left && !right && !back) run_or_stop(code, keys.down(KEY_WALK));
    // Stands after aim_input so that a direction key also drops a target set in this same step.
    if (ahead || back || left || right) {
      aim_turning = 1;
      aim_target = 0;
      u->aim_unit = 0;
    }
    return 1;
  }

  // 7. Riding.
  if (riding) {
    mouse_look_riding(keys);
    zoom_camera(zoom);
    float direction = angle;
    // Sideways mouse movement counts like the side keys, and sides come before ahead and back:
    // ahead with the mouse moving right gives 0. No input gives -1.
    if (config.camera_follows_hero) {
      direction = right              ? 0.0f
                  : left             ? 180.0f
                  : keys.last_dx > 0 ? 0.0f
                  : keys.last_dx < 0 ? 180.0f
                  : ahead            ? 270.0f
                  : back             ? 90.0f
                                     : -1.0f;
    }
    return ride_input(keys.hit(KEY_INTERACT), keys.hit(KEY_A), keys.hit(KEY_B), keys.down(KEY_WALK),
                      direction, code, speed);
  }

  // 8. Climbing; 9 to 12: the interaction key, a paused game, aiming and the zoom.
  if (item_control) return item_input(false, angle, code, speed);
  // Only a negative result lets the later steps run; 0 and 1 both end here.
  if (const int16_t r = interact_aim_zoom(keys, KEY_INTERACT, KEY_AIM, false, zoom); r >= 0) return r;

  // 13. Guard, down attack, attacks.
  const bool guard_key = keys.down(KEY_GUARD);
  // The first call to succeed ends the chain. The energy attack precedes the plain one because A
  // and B hit together belong to it.
  if (down_attack(guard_key) || guard(guard_key) ||
      energy_attack(keys.hit(KEY_ENERGY) || (keys.hit(KEY_A) && keys.hit(KEY_B))) ||
      attack(keys.hit(KEY_A), keys.hit(KEY_B), double_tap == KEY_AHEAD))
    return 1;

  // 14. Mounts, ladders and jumps.
  if (!u->is_strafing() &&
      (mount_or_climb(keys.hit(KEY_INTERACT)) || jump(jump_fired, speed, angle, jump_held_ms)))
    return 1;

  // 15. Dodges.
  if (dodge_tap(double_tap, KEY_BACK, KEY_RIGHT, KEY_LEFT, true)) return 1;

  // 16. Chains.
  if (chain_attack(keys.hit(KEY_CHAIN))) return 1;

  // 17. Side and back steps.
  if (left && right) return 1;
  if (left || right) {
    step_move(ahead, back, left, right);
  } else if (back) {
    step_move(false, true, false, false);
  } else {
    // This only lowers the hold from 2 to 1. update_camera_heading clears it once the camera
    // reaches held_heading; until then mouse_look turns the hero but not the camera.
    hold_camera_heading(false);
    if (u->is_strafing()) u->stop(0, 1);
  }

  // 18, 19, 20. Running where he faces, turned by the mouse.
  const bool stepping = left || right || back;
  if (!stepping) steer(angle, speed, time_left);
  mouse_look(keys);
  // Comes after mouse_look, which has by now added the mouse's turn to the move angle.
  if (!stepping) run_or_stop(code, keys.down(KEY_WALK));
  return 0;
}

void PlayerController::mouse_look(const HeroKeys& keys) {
  Unit* u = hero();
  if (!u) return;
  // The attack actions listed still let the mouse turn him when he can take no command.
  if (!u->can_take_command() && u->action != H_ATTACK && u->action != ATTACK && u->action != JATTACKB) return;
  if (u->jump_flag == 1 || mounting(u->action)) return;
  const float t = mouse_speed() * (riding ? 0.4f : 0.2f);
  CameraView values = target_values();
  int32_t turn = 0;
  if (keys.sum_dx != 0) {
    // The fraction is dropped: with t at 0.2, a sum_dx of 104 turns him 20 degrees and one of 4
    // not at all.
    turn = int32_t(float(keys.sum_dx) * t);
    if (u->action == ATTACK) turn = std::clamp(turn, -ATTACK_TURN_LIMIT, ATTACK_TURN_LIMIT);
    // A move angle of 10.5 and a turn of 20 give -9 after truncation, then 351.
    float angle = std::isfinite(u->get_move_angle()) ? std::trunc(u->get_move_angle() - float(turn)) : 0.0f;
    if (angle < 0.0f) angle += 360.0f;
    if (angle > 360.0f) angle -= 360.0f;
    u->set_move_angle(angle);
    u->set_facing(angle * DEG);
  }
  if (heading_hold != 0 || camera_manager.mode() != 0) return;
  // The camera takes the same turn as the hero, including the attack limit, so it keeps its place
  // behind him.
  if (keys.sum_dx != 0) values.heading -= float(turn) * DEG;
  if (keys.sum_dy != 0) {
    int32_t degrees = int32_t(float(keys.sum_dy) * t);
    if (config.invert_mouse) degrees = -degrees;
    const int32_t direction = config.invert_mouse ? -keys.sum_dy : keys.sum_dy;
    tilt(values, degrees, direction < 0);
  }
  restart_camera0(values);
}

// Unlike mouse_look, this moves only the camera; the rider's facing is read but not changed.
void PlayerController::mouse_look_riding(const HeroKeys& keys) {
  Unit* u = hero();
  if (!u || !u->can_take_command() || mounting(u->action)) return;
  // Scales with the frame's length: at a mouse speed of 1, 40 ms gives 0.2 degrees per count, so a
  // last_dx of 52 turns 10 degrees.
  const float r = mouse_speed() * 0.005f * float(frame_clock.elapsed_ms);
  const int32_t turn = int32_t(float(keys.last_dx) * r);
  CameraView values = target_values();
  const float facing = u->get_facing();
  if (config.camera_follows_hero == 1) {
    values.heading = facing;
  } else if (turn != 0) {
    values.heading -= float(turn) * DEG;
    // The heading stays within the angle limit of the rider's facing.
    const float limit = config.camera_angle_limit;
    float difference = std::fmod((values.heading - facing) / DEG, 360.0f);
    if (difference < 0.0f) difference += 360.0f;
    // With a limit of 90, differences of 0 to 90 and 270 to 360 pass. A negative turn raises the
    // heading, so a difference of 100 then stops at facing plus 90.
    if (difference > limit && difference < 360.0f - limit)
      values.heading = turn < 0 ? facing + limit * DEG : facing - limit * DEG;
  }
  if (keys.last_dy != 0) {
    int32_t degrees = int32_t(float(keys.last_dy) * r / 2.0f);
    if (config.invert_mouse) degrees = -degrees;
    tilt(values, degrees, keys.last_dy < 0);
  }
  restart_camera0(values);
}
