// The controlled hero's actions: moving and steering relative to the camera, jumps, attacks with
// combos and chains, guard, zoom, quick potions, the auto target, and the interaction key's chain.
#include "control/hero_actions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "control/char_move_settings.h"
#include "control/control_imports.h"
#include "control/critical_attack_display.h"
#include "control/player_controller.h"
#include "data/item_res.h"
#include "engine3d/camera.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/config.h"
#include "game/trigger_system.h"
#include "items/facility_array.h"
#include "items/inventory_grid.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "items/workshop.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "physics/physis_sys.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/anim_scr_res.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"
#include "world/follow_camera.h"
#include "world/world_scene.h"

using namespace act;

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float DEG = PI / 180.0f;
// The camera swing per ms of real time and degree of sideways direction (0.002 degrees).
constexpr float SWING_PER_MS = 0.000034906585f;
constexpr float JUMP_HORIZONTAL = 1400.0f;
constexpr float JUMP_BASE = 5000.0f;
constexpr uint32_t COMBO_COOL_DOWN_MS = 250;
constexpr float ZOOM_PER_MS = 0.6f;
constexpr float ZOOM_MIN = 80.0f, ZOOM_MAX = 350.0f;
constexpr float AUTO_TARGET_RANGE = 150.0f;
constexpr float DOWN_ATTACK_RANGE = 60.0f;
constexpr float LANDING_TURN = 30.0f;
constexpr float ATTACK_TURN = 45.0f;

bool one_of(int32_t code, std::initializer_list<int32_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Turns a record number into a unit, or null when it is 0, out of range or deleted. Searches that
// return 0 for nothing found can therefore be passed straight in.
Unit* live_unit(int32_t recno) {
  if (recno < 1 || recno > unit_array.size() || unit_array.is_deleted(recno)) return nullptr;
  return unit_array[recno];
}

bool in_air(const Unit& u) {
  return u.jump_flag == 1;
}

// The landing of a jump: rising marks it (1); once down and free, the unit's combo starts afresh
// and it stands up from the landing (2).
void land(Unit& u, const CollisionObject* body, int16_t& landing_state, uint32_t& run_start_time) {
  if (!in_air(u)) return;
  const float vz = body ? body->current.velocity.z : 0.0f;
  if (vz > 0.0f) {
    landing_state = 1;
  } else if (landing_state == 1 && u.can_take_command()) {
    std::memset(u.combo_letters, 0, sizeof u.combo_letters);
    // -1 marks the cool-down that attack_as times out, so a landing must not shorten it.
    if (u.combo_count != -1) u.combo_count = 0;
    u.combo_step = 0;
    u.set_action(IDLEDN, 0, 1);
    run_start_time = 0;
    // State 2 lets steer or ride_steer make one landing turn, which sets it back to 0.
    landing_state = 2;
  }
}

// The target values of the camera the camera manager's mode selects.
CameraView target_values() {
  if (!camera_manager.motions) return CameraView{};
  return camera_manager.camera(camera_manager.mode()).get_target();
}

float wrap_pi(float radians) {
  radians = std::remainder(radians, 2.0f * PI);
  return radians <= -PI ? radians + 2.0f * PI : radians;
}

float wrap_360(float degrees) {
  degrees = std::fmod(degrees, 360.0f);
  return degrees < 0.0f ? degrees + 360.0f : degrees;
}

// The camera swing of a frame for a direction: pulls the camera behind the direction of travel.
float swing_for(float direction) {
  // Zero straight ahead (90) and straight back (270), greatest to the sides: 45 gives -45, 135
  // gives 45, 180 gives 90 and 360 gives -90. For 180 in a 16 ms frame the swing is about 0.05
  // radians, or 2.9 degrees.
  const float sideways = direction < 180.0f ? direction - 90.0f : 270.0f - direction;
  return float(frame_clock.elapsed_ms) * SWING_PER_MS * sideways;
}

CollisionObject* body_of(const Unit& u) {
  return u.actor ? physis_sys.get(u.actor->collision) : nullptr;
}

// The animation record of the hero's current action, null when none.
const AnimGroupEntry* current_entry(const Unit& u) {
  return u.anim_group && u.anim_entry ? (*u.anim_group)[u.anim_entry] : nullptr;
}

// The group's record of the action for the hero's jump flag, stance and mood (and the combo letters
// when given); null when none.
const AnimGroupEntry* entry_for(const Unit& u, int32_t code, const char* letters = nullptr) {
  if (!u.anim_group) return nullptr;
  // Searches from the last record down, so among several that fit the highest number wins. Letters
  // must match the whole combo, not just its beginning.
  for (int32_t r = u.anim_group->record_count(); r >= 1; --r) {
    const AnimGroupEntry& e = u.anim_group->records[size_t(r - 1)];
    if (e.action != code || e.jump != u.jump_flag || e.stance != u.stance || e.mood != u.mood) continue;
    if (letters && std::strcmp(e.combo, letters) != 0) continue;
    return &e;
  }
  return nullptr;
}

// An energy cost scaled by the equipment's energy-cost percentage. Until items carry one (a
// percentage of 0), costs stay as they are.
int32_t scaled_cost(const Unit& u, int32_t cost) {
  if (!u.equipment) return cost;
  const int32_t percent = u.equipment->stat_bonus(UnitEquipment::EP_CONSUME, u.recno);
  // A cost of 50 at 80 percent becomes 40.
  return percent > 0 ? cost * percent / 100 : cost;
}

// Pays the cost from the energy points; false when they do not reach it.
bool pay(Unit& u, int32_t cost) {
  if (u.energy_point < cost) return false;
  // The points are taken as part of the test, so in a chain of conditions the call has to stand
  // last; otherwise energy would be spent on an action that does not start.
  u.energy_point -= cost;
  return true;
}

}  // namespace

// Rounds an angle down to one of 256 steps of about 1.4 degrees: 100 gives step 71 and returns
// 99.84. Masking wraps angles below 0 or from 360 up into the circle.
float through_byte(float degrees) {
  const int32_t b = int32_t(std::floor(degrees * 256.0f / 360.0f)) & 255;
  return float(b) * 360.0f / 256.0f;
}

// ---- potions -------------------------------------------------------------------------------------

std::vector<HeroPotions::Slot> HeroPotions::slots(const Unit& hero) {
  std::vector<Slot> out;
  const InventoryGrid* bag = hero.equipment ? hero.equipment->grid(UnitEquipment::MAIN_BAG) : nullptr;
  if (!bag) return out;
  for (int32_t slot = 1; slot <= bag->slot_count(); ++slot) {
    if (bag->is_empty_slot(slot)) continue;
    const ItemEntry& entry = (*bag)[slot]->entry;
    const ItemInfo* info = item_res[entry.type];
    if (!info) continue;
    out.push_back({slot, info->type_code, info->value_at_level(entry.level)});
  }
  return out;
}

// The item class passed in is not used here, since the slot already names the potion.
bool HeroPotions::use_item(Unit& hero, int32_t slot, int32_t) {
  InventoryGrid* bag = hero.equipment ? hero.equipment->grid(UnitEquipment::MAIN_BAG) : nullptr;
  return bag && hero.drink_from_slot(*bag, slot, false, false);
}

namespace {
HeroPotions default_potions;
}
HeroPotions* hero_potions = &default_potions;

// ---- directions ----------------------------------------------------------------------------------

float PlayerController::direction_angle(bool ahead, bool back, bool left, bool right) {
  // Left and right cancel out, and ahead wins over back; 90 is straight ahead, 180 left, 270 back
  // and 360 right. -1 says that no direction is left, and callers test for it with direction >= 0.
  if (left && right) left = right = false;
  if (ahead) back = false;
  if (ahead) return left ? 135.0f : right ? 45.0f : 90.0f;
  if (back) return left ? 225.0f : right ? 315.0f : 270.0f;
  if (right) return 360.0f;
  if (left) return 180.0f;
  return -1.0f;
}

// Reduces the keys by the same rules as direction_angle, so both agree on the direction.
// run_or_stop needs to know just whether the code is 0, while ride_step reads 20, 12 and 13 as
// backward and 28 and 34 as sideways.
int32_t PlayerController::direction_code(bool ahead, bool back, bool left, bool right) {
  if (left && right) left = right = false;
  if (ahead) back = false;
  if (ahead) return left ? 10 : right ? 11 : 37;
  if (back) return left ? 12 : right ? 13 : 20;
  if (right) return 34;
  if (left) return 28;
  return 0;
}

Unit* PlayerController::hero() const {
  return live_unit(int32_t(unit_recno));
}

// ---- locomotion ----------------------------------------------------------------------------------

int32_t PlayerController::move_action() const {
  const Unit* u = hero();
  if (u && u->ladder_item && (mode != 1 || frame_stick_level != 0)) return CLIMB;
  // Outside mode 1, or with the stick at level 3, the answer is a run even when no direction is
  // held, so callers have to test the direction code themselves.
  if (mode != 1 || frame_stick_level == 3) return riding ? H_RUN : RUN;
  // The game controller's stick: pushed part way walks, at rest idles.
  if (frame_stick_level >= 1) return riding ? H_WALK : WALK;
  if (riding) return H_IDLE;
  if (u && u->ladder_item) {
    // At rest on a ladder the last climbing step tells which of the two idle actions follows it.
    if (one_of(u->action, {C_DN_AB, C_DN_CA, C_UP_AB})) return C_IDLE_B;
    if (one_of(u->action, {C_DN_BA, C_DN_CB, C_UP_BA, C_UP_SA})) return C_IDLE_A;
  }
  return IDLE;
}

void PlayerController::run_or_stop(int32_t code, bool walk) {
  Unit* u = hero();
  if (!u || !u->can_take_command()) return;
  int32_t a = move_action();
  const int32_t current = aiming ? u->held_action : u->action;
  if (walk) a = a == RUN ? WALK : a == H_RUN ? H_WALK : a;
  // A guard or a jump keeps the movement keys from starting a run; control then falls through to
  // the stop test, which needs code 0.
  if (code != 0 && !one_of(current, {GUARD1, GUARD2, GUARDR}) && !in_air(*u)) {
    // Noted once per run: a time already set is kept until something clears it to 0.
    if (a == RUN && run_start_time == 0) run_start_time = frame_clock.game_ms;
    if (current != a) u->set_action(int16_t(a), 0, 1);
    return;
  }
  if (a == IDLE) run_start_time = 0;
  if (one_of(current, {TIPTOE, WALK, RUN, H_WALK, H_BACK, H_RUN}) && code == 0) {
    if (a == RUN) run_start_time = 0;
    u->stop(0, 1);
  }
}

// Works on the raw keys without cancelling: opposite keys held together, or three at once, match
// no case and give false. Ahead alone goes through run_or_stop as a walk; the other seven
// directions have actions of their own.
bool PlayerController::step_move(bool ahead, bool back, bool left, bool right) {
  Unit* u = hero();
  if (!u || !u->can_take_command() || in_air(*u)) return false;
  int16_t code = 0;
  if (ahead && !back && !left && !right) {
    run_or_stop(37, true);
    return true;
  }
  if (back && !ahead && !left && !right) code = MOVE_B;
  if (left && !ahead && !back && !right) code = MOVE_L;
  if (right && !ahead && !back && !left) code = MOVE_R;
  if (ahead && left && !back && !right) code = MOVE_FL;
  if (ahead && right && !back && !left) code = MOVE_FR;
  if (back && left && !ahead && !right) code = MOVE_BL;
  if (back && right && !ahead && !left) code = MOVE_BR;
  if (!code) return false;
  if (u->action != code) u->set_action(code, 0, 1);
  return true;
}

// Turns the hero toward a direction relative to the camera and, in camera mode 0, swings the
// camera after him. The view is worked on as a copy and takes effect through restart, so a path
// that changes the copy has to reach one. Rising, falling, attacking and moving on the ground
// follow different rules, while guards and mounting refuse any turn.
void PlayerController::steer(float direction, int32_t speed, float time_left) {
  Unit* u = hero();
  if (!u) return;
  if (one_of(u->action, {GUARD1, GUARD2, GUARDR, H_MNT_L, H_MNT_R, H_DMNT_L, H_DMNT_R})) return;
  CameraView values = target_values();
  const bool has_direction = direction >= 0.0f;
  const bool camera0 = camera_manager.mode() == 0;
  // On a rail of the hero's scene the rail owns the view: the camera neither swings nor turns him.
  const bool on_rail =
      u->world_scene && u->world_scene->follow_camera && u->world_scene->follow_camera->is_on_rail();
  float target = camera_relative_angle(values, direction);
  bool swung = false;
  // Several branches below may ask for the swing; the flag allows one a frame, or the camera would
  // turn twice as far.
  auto swing = [&] {
    if (swung) return;
    swung = true;
    values.heading = wrap_pi(values.heading + swing_for(direction));
  };
  CollisionObject* body = body_of(*u);

  if (u->action == DOWN) {
    target = has_direction ? through_byte(target) : 0.0f;
    if (!on_rail && speed && has_direction && camera_manager.mode() != CameraManager::FREE_MODE) {
      u->set_move_angle(target);
      if (camera0) swing();
    }
  } else if (u->action == UP && time_left > 180.0f) {
    target = has_direction ? through_byte(target) : 0.0f;
    if (!on_rail && speed && has_direction && camera_manager.mode() != CameraManager::FREE_MODE) {
      u->set_move_angle(target);
      if (camera0) swing();
    }
    // Letting go of the keys early in a jump stops the horizontal drift.
    if (body) {
      // The drift is rewritten from the keys in every frame while more than 180 ms of the rise
      // remain; in the last 180 ms the next branch turns him and leaves the speed he has.
      const float k = float(speed) * JUMP_HORIZONTAL;
      body->current.velocity.x = std::cos(target * DEG) * k;
      body->current.velocity.y = std::sin(target * DEG) * k;
    }
  } else if (u->action == UP && speed && has_direction) {
    u->set_move_angle(target);
    if (!on_rail && camera0) swing();
  }

  land(*u, body, landing_state, run_start_time);
  if (camera0 && camera_manager.motions) camera_manager.camera(0).restart(values, Misc::now_ms());

  if (u->action == ATTACK && speed && has_direction) {
    const float d = wrap_360(through_byte(direction) - through_byte(last_move_angle));
    const float played = u->animation_length() - time_left;
    // Changes under 10 degrees are dropped, and so are those in the middle of the animation: a 600
    // ms attack listens in its first 50 ms and its last 50 ms. Returning here also leaves
    // last_move_angle as it was.
    if (d < 10.0f || d > 350.0f || (played > 50.0f && time_left > 50.0f)) return;
    // An attack turns by at most 45 degrees.
    if (d > ATTACK_TURN && d < 180.0f) direction = last_move_angle + ATTACK_TURN;
    // From a last angle of 90, a direction of 315 is 225 round, which counts as a turn the other
    // way, so 45 is used.
    if (d >= 180.0f && d < 360.0f - ATTACK_TURN) direction = last_move_angle - ATTACK_TURN;
    if (direction <= -90.0f) direction += 360.0f;
    if (direction >= 450.0f) direction -= 360.0f;
    target = camera_relative_angle(values, direction);
  }

  if (speed && has_direction) {
    if (!in_air(*u)) {
      u->set_move_angle(target);
      // A held heading lets the hero turn while the camera keeps its heading.
      if (heading_hold == 0 && camera0) {
        swing();
        if (camera_manager.motions) camera_manager.camera(0).restart(values, Misc::now_ms());
      }
    } else if (landing_state == 2) {
      const float from = u->get_move_angle();
      // The shorter way round, at most 30 degrees: from 350 toward 40 the difference is 50, so he
      // turns 30 and faces 20.
      const float d = std::remainder(target - from, 360.0f);
      const float turned = wrap_360(from + std::clamp(d, -LANDING_TURN, LANDING_TURN));
      u->set_move_angle(turned);
      if (body) {
        const D3DVECTOR v = body->current.velocity;
        // The horizontal speed is kept and pointed the new way; the vertical part is left alone.
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        body->current.velocity.x = std::cos(turned * DEG) * length;
        body->current.velocity.y = std::sin(turned * DEG) * length;
      }
      landing_state = 0;
    }
  }
  // For an attack this is the limited direction, so the next turn is measured from where he really
  // went.
  last_move_angle = direction;
}

// ---- jumps ---------------------------------------------------------------------------------------

int16_t PlayerController::jump(bool fire, int32_t speed, float direction, float hold_ms) {
  // Launches the hero with a velocity made of the byte-rounded direction and the time the key was
  // held. The jump is refused in the air and also during IDLEUP and IDLEDN, and the hold time is
  // cleared then so that the old press does not carry over.
  Unit* u = hero();
  if (!u || !fire) return 0;
  if (!u->can_take_command() || in_air(*u) || u->action == IDLEUP || u->action == IDLEDN) {
    jump_hold_ms = 0;
    return 0;
  }
  const float angle = through_byte(camera_relative_angle(target_values(), direction)) * DEG;
  // A contact normal against the jump direction lowers the horizontal speed; the collision world
  // keeps no contact normals yet, so the jump always takes the full speed.
  const int32_t h = int32_t(JUMP_HORIZONTAL);
  const int32_t most = CharMoveSettings::jump_max_ms;
  // Adds to the fixed 5000 upward: half the longest hold gives 2500, or 7500 in all, and anything
  // beyond the longest counts as the longest. A setting of 0 gives the full 10000.
  const float rise = most > 0 ? std::min(hold_ms, float(most)) * JUMP_BASE / float(most) : JUMP_BASE;
  const float forward = float(speed * h);
  const D3DVECTOR v{std::cos(angle) * forward, std::sin(angle) * forward, rise + JUMP_BASE};
  u->hold_point = v;
  u->set_body_velocity(v.x, v.y, v.z);
  u->set_action(UP, 0, 1);
  critical_attack_display.enter_letter('D', false);
  run_start_time = 0;
  return 1;
}

// ---- attacks -------------------------------------------------------------------------------------

int16_t PlayerController::attack(bool key_a, bool key_b, bool rush) {
  return attack_as(key_a, key_b, rush, false);
}

int16_t PlayerController::ride_attack(bool key_a, bool key_b) {
  return attack_as(key_a, key_b, false, true);
}

// Handles one frame of the attack keys in a fixed order: key states, cool-down, rush, key A, key B
// and last the queued combo step. A press while the hero is free can start an attack at once; a
// press while he is busy is stored by queue and carried out in a later call, after the window has
// closed. It has to run while the keys are up too, since releases are noted here.
int16_t PlayerController::attack_as(bool key_a, bool key_b, bool rush, bool mounted) {
  Unit* u = hero();
  if (!u) return 0;
  // A rider strikes from the saddle: no rush, no air attacks, no chains.
  const int16_t code = mounted ? H_ATTACK : ATTACK;
  const uint32_t now = frame_clock.game_ms;
  if (u->combo_count < 1) std::fill(std::begin(attack_key_fresh), std::end(attack_key_fresh), uint8_t{1});
  const bool keys[3] = {key_a, key_b, key_a && key_b};
  // Per key the state goes to 1 on the first press, 2 on release and 3 on the next press. Since
  // queue asks for 3, holding the first press down adds no combo step.
  for (int k = 0; k < 3; ++k) {
    uint8_t& state = attack_key_state[k];
    if (keys[k]) {
      if (state == 0)
        state = 1;
      else if (state == 2)
        state = 3;
    } else {
      if (state == 1 || state == 3 || u->combo_count > 0) state = 2;
      attack_key_fresh[k] = 1;
    }
  }
  // A count of -1 stands for the cool-down; once 250 ms have passed, count and window are cleared
  // and attacks are possible again.
  if (u->combo_count == -1 && now - u->combo_window > COMBO_COOL_DOWN_MS) {
    u->combo_window = 0;
    u->combo_count = 0;
  }
  if (u->combo_window != 0) return 0;

  const bool ready = u->can_take_command();
  const AnimGroupEntry* rush_entry = entry_for(*u, RUSH);
  auto start_rush = [&](int32_t cost) {
    if (!pay(*u, cost)) return false;
    u->set_action(RUSH, 0, 1);
    run_start_time = 0;
    return true;
  };
  if (rush && ready && !in_air(*u) && rush_entry && u->can_set_action(RUSH) &&
      start_rush(scaled_cost(*u, rush_entry->energy_cost)))
    return 1;

  // A key pressed while busy queues the next combo letter inside the attack's window.
  auto queue = [&](int k, int16_t letter) -> int16_t {
    if (!((u->combo_count > 0 || chain_count > 1) && attack_key_state[k] == 3 && attack_key_fresh[k] == 1))
      return 0;
    // Spent before the window is tested, so a press that comes too early is lost until the key has
    // been let go.
    attack_key_fresh[k] = 0;
    const int32_t since = int32_t(now - combo_time);
    // The window includes combo_time_1 and leaves out combo_time_2: with 200 and 500, presses from
    // 200 to 499 ms count.
    if (since < u->combo_time_1 || since >= u->combo_time_2) return 0;
    combo_letter = letter;
    combo_queued = 1;
    u->combo_step = 1;
    return 1;
  };

  if (key_a) {
    if (ready && !in_air(*u)) {
      if (!rush) {
        critical_attack_display.enter_letter('A', true);
        u->set_action(code, 'A', 1);
        run_start_time = 0;
        combo_time = now;
        combo_queued = 0;
        return 1;
      }
      // A rush that cannot start starts no ordinary attack either.
      if (rush_entry && start_rush(rush_entry->energy_cost)) return 1;
    } else if (ready && in_air(*u)) {
      // The UP and DOWN actions themselves are excluded, and more than 50 ms must have passed
      // since airborne_time.
      if (!mounted && u->combo_count == 0 && u->action != UP && u->action != DOWN &&
          now - u->airborne_time > 50) {
        u->set_action(ATTACK, 'D', 1);
        run_start_time = 0;
        combo_queued = 0;
        return 1;
      }
    } else if (queue(0, 1)) {
      return 1;
    }
  }
  if (key_b) {
    if (ready && in_air(*u)) {
      const AnimGroupEntry* e = mounted ? nullptr : entry_for(*u, JATTACKB, "E");
      if (e && (e->is_flagged() || u->has_upgrade_type(UPGRADE_JUMP_ATTACK_B)) &&
          pay(*u, scaled_cost(*u, e->energy_cost))) {
        u->set_action(JATTACKB, 'E', 1);
        run_start_time = 0;
        combo_time = now;
        combo_queued = 0;
        return 1;
      }
    } else if (ready) {
      const AnimGroupEntry* e = entry_for(*u, code, "B");
      const bool allowed = e && (!mounted || e->is_flagged() || u->has_upgrade_type(UPGRADE_HORSE_ATTACK_B));
      if (allowed && pay(*u, scaled_cost(*u, e->energy_cost))) {
        critical_attack_display.enter_letter('B', true);
        u->set_action(code, 'B', 1);
        run_start_time = 0;
        combo_time = now;
        combo_queued = 0;
        return 1;
      }
    } else if (queue(1, 2)) {
      return 1;
    }
  }

  // Leaves while the window is open or nothing is queued. If it has closed, and the hero is free
  // with no combo running, the key states start again from 0.
  if (int32_t(now - combo_time) < u->combo_time_2 || combo_queued != 1) {
    if (int32_t(now - combo_time) >= u->combo_time_2 && ready && u->combo_count == 0) {
      std::fill(std::begin(attack_key_state), std::end(attack_key_state), uint8_t{0});
      attack_key_reserved = 0;
    }
    return 0;
  }

  // The window has closed with a step queued: the next step of the combo.
  const uint8_t letter = combo_letter == 2 ? 'B' : 'A';
  bool started = false;
  if (mounted && u->combo_count == 3 && u->combo_letters[0] == u->combo_letters[1] &&
      u->combo_letters[1] == u->combo_letters[2] &&
      (u->combo_letters[0] == 'A' || u->combo_letters[0] == 'B')) {
    // A riding combo of one letter repeats from its first step.
    std::memset(u->combo_letters + 1, 0, sizeof u->combo_letters - 1);
    // The letters AAA with a count of 3 become A with a count of 1, so the search below looks for
    // the second step again.
    u->combo_count = 1;
  }
  if (!mounted && u->action == CHAIN) {
    // After a chain the search by letters is skipped; the price of a B comes from the group's
    // first record, and an A costs nothing.
    const AnimGroupEntry* first = u->anim_group ? (*u->anim_group)[1] : nullptr;
    if (letter == 'A' || (first && pay(*u, scaled_cost(*u, first->energy_cost)))) {
      u->set_action(ATTACK, letter, 1);
      started = true;
    }
  } else if (u->anim_group) {
    const int32_t count = std::clamp<int32_t>(u->combo_count, 0, Unit::LETTER_COUNT);
    const AnimGroupEntry* found = nullptr;
    for (int32_t r = u->anim_group->record_count(); r >= 1 && !found; --r) {
      const AnimGroupEntry& e = u->anim_group->records[size_t(r - 1)];
      if (e.jump != u->jump_flag || e.action != u->action || e.stance != u->stance || e.mood != u->mood)
        continue;
      if (count >= Unit::LETTER_COUNT) continue;
      // The record has to spell the letters so far, then the new one, then end: after AA a queued
      // B looks for exactly AAB.
      bool match = std::memcmp(e.combo, u->combo_letters, size_t(count)) == 0;
      match = match && uint8_t(e.combo[count]) == letter && e.combo[count + 1] == 0;
      if (!match || !(e.is_flagged() || u->has_combo(e.combo))) continue;
      found = &e;
    }
    // An A is free here too, while a B that cannot be paid drops the step but keeps the key
    // states. When no record fits, those are cleared as well.
    if (found && (letter == 'A' || pay(*u, scaled_cost(*u, found->energy_cost)))) {
      u->set_action(code, letter, 1);
      started = true;
    } else if (!found) {
      std::fill(std::begin(attack_key_state), std::end(attack_key_state), uint8_t{0});
    }
  }
  if (started) {
    critical_attack_display.enter_letter(letter, false);
    run_start_time = 0;
    combo_time = now;
  }
  // The queue is emptied whether or not a step started, so one press is tried once.
  combo_queued = 0;
  u->combo_step = 0;
  return 1;
}

// Cuts an attack short with a chain during the last part of its animation. That part shrinks as
// the chain grows: for 1000 ms and a setting of 500 the first chain opens at 500 ms left, the next
// at 250 and the one after at 167. A record whose chain mark is a blank or 0 cannot be chained.
int16_t PlayerController::chain_attack(bool key) {
  Unit* u = hero();
  const AnimGroupEntry* e = u ? current_entry(*u) : nullptr;
  if (!key || !e) return 0;
  const float window = u->animation_length() * float(CharMoveSettings::chain_permille) / 1000.0f /
                       float(std::max<int>(1, chain_count));
  if (window < u->animation_time_left() || e->chain == ' ' || e->chain == 0) return 0;
  u->set_action(CHAIN, 0, 1);
  chain_count = uint8_t(std::max<int>(1, chain_count) + 1);
  // Queues a step without a key press, which attack_as carries out in its CHAIN branch once the
  // window closes.
  combo_queued = 1;
  combo_time = frame_clock.game_ms;
  return 1;
}

int16_t PlayerController::energy_attack(bool key) {
  Unit* u = hero();
  if (!u || !key || !u->can_take_command() || in_air(*u) || u->combo_window != 0) return 0;
  const int64_t percent = u->equipment ? u->equipment->stat_bonus(UnitEquipment::EP_CONSUME, u->recno) : 0;
  // The cost is a share of the maximum, scaled by the equipment: a maximum of 200 at 30 percent is
  // 60, and 80 percent of that is 48. The products are 64-bit, so large maxima do not overflow.
  const int64_t base = int64_t(u->max_energy_point()) * unit_constants::egatk_mp / 100;
  const int64_t cost = percent > 0 ? percent * base / 100 : base;
  const int64_t hp_cost = int64_t(u->max_hit_point()) * unit_constants::egatk_hp / 100;
  // Energy may fall to exactly 0, but hit points must stay above it, so the attack cannot kill its
  // own user.
  if (u->energy_point < cost || u->hit_point <= hp_cost) return 0;
  if (!u->can_set_action(ENGATK) && u->energy_attack_level() == 0) return 0;
  u->set_action(ENGATK, 0, 1);
  run_start_time = 0;
  critical_attack_display.enter_letter('E', false);
  u->energy_point -= int32_t(cost);
  u->hit_point -= int32_t(hp_cost);
  u->ep_regen_time = frame_clock.game_ms;
  combo_queued = 0;
  return 1;
}

// Has to be called with the key up as well: that is how a guard ends.
int16_t PlayerController::guard(bool key) {
  Unit* u = hero();
  if (!u) return 0;
  const bool guarding = u->action == GUARD1 || u->action == GUARDR;
  if (!key) {
    if (guarding) u->stop(0, 1);
    return 0;
  }
  if (!u->can_take_command() || in_air(*u) || guarding) return 0;
  u->set_action(GUARD1, 0, 1);
  run_start_time = 0;
  critical_attack_display.enter_letter('C', false);
  return 1;
}

// Strikes an enemy lying on the ground, taking the angles from the event script of the animation;
// without a script there is no attack. The search runs from the highest record number down and
// stops at the first that fits, not the nearest.
int16_t PlayerController::down_attack(bool key) {
  Unit* u = hero();
  if (!u || !key || !u->can_take_command() || in_air(*u) || one_of(u->action, {GUARD1, GUARDR, THROW}))
    return 0;
  const AnimGroupEntry* e = entry_for(*u, DOWNATK);
  const AnimScrRecord* script = e && e->event_script ? animation_script_res[e->event_script] : nullptr;
  if (!script) return 0;
  const float low = float(std::min(script->start_horizontal_angle, script->end_horizontal_angle));
  const float high = float(std::max(script->start_horizontal_angle, script->end_horizontal_angle));
  for (int32_t r = unit_array.size(); r >= 1; --r) {
    const Unit* other = r == u->recno ? nullptr : live_unit(r);
    if (!other || !u->is_hostile_to(int16_t(r))) continue;
    if (!one_of(other->action, {KNOCKDN, KNOCKDN2, KNOCKDN3, DNATKED}) || other->guard_hit != 0) continue;
    const float bearing = u->bearing_to_unit(r);
    if (bearing < low || bearing > high) continue;
    const D3DVECTOR d = other->position - u->position;
    if (d.x * d.x + d.y * d.y + d.z * d.z > DOWN_ATTACK_RANGE * DOWN_ATTACK_RANGE) continue;
    if (!u->can_set_action(DOWNATK)) return 0;
    u->set_action(DOWNATK, 0, 1);
    run_start_time = 0;
    return 1;
  }
  return 0;
}

// ---- camera and potions --------------------------------------------------------------------------

void PlayerController::zoom_camera(int32_t direction) {
  if (direction != 1 && direction != 2) return;
  // A 16 ms frame moves the camera by 9.6, so the zoom has the same pace at any frame rate.
  const float step = float(frame_clock.elapsed_ms) * ZOOM_PER_MS;
  float distance = target_values().distance;
  distance += direction == 1 ? -step : step;
  distance = std::clamp(std::isfinite(distance) ? distance : ZOOM_MIN, ZOOM_MIN, ZOOM_MAX);
  // Both distances are set, so the zoom is the same on foot and in the saddle.
  camera_follow_distance = distance;
  camera_follow_distance_mounted = distance;
}

namespace {

// The slot of the class whose value best fills what is missing (on equal values the lower slot);
// -1 when none.
int32_t best_potion(const std::vector<HeroPotions::Slot>& slots, int32_t item_class, int32_t missing) {
  int32_t best = -1, best_gap = 0;
  for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
    if (it->item_class != item_class) continue;
    const int32_t gap = std::abs(it->value - missing);
    // Too much and too little weigh the same: with 70 missing, a potion of 50 is off by 20 and
    // beats one of 100, off by 30.
    if (best < 0 || gap < best_gap || (gap == best_gap && it->slot < best)) best = it->slot, best_gap = gap;
  }
  return best;
}

}  // namespace

// A number of 0 stands for the controlled hero. FULL potions are considered just when the bag
// holds no HEALING one.
void PlayerController::quick_heal(int32_t recno) {
  Unit* u = recno ? live_unit(recno) : hero();
  if (!u) return;
  const auto slots = hero_potions->slots(*u);
  const int32_t missing = u->max_hit_point() - u->hit_point;
  int32_t item_class = HeroPotions::HEALING;
  int32_t slot = best_potion(slots, item_class, missing);
  if (slot < 0) slot = best_potion(slots, item_class = HeroPotions::FULL, missing);
  if (slot >= 0) hero_potions->use_item(*u, slot, item_class);
}

void PlayerController::quick_energy(int32_t recno) {
  Unit* u = recno ? live_unit(recno) : hero();
  if (!u) return;
  const auto slots = hero_potions->slots(*u);
  const int32_t slot = best_potion(slots, HeroPotions::ENERGY, u->max_energy_point() - u->energy_point);
  if (slot >= 0) hero_potions->use_item(*u, slot, HeroPotions::ENERGY);
}

// ---- the auto target -----------------------------------------------------------------------------

void PlayerController::update_auto_target() {
  Unit* u = hero();
  if (config.no_auto_target || !u) {
    auto_target = 0;
    return;
  }
  auto attacking = [](int32_t code) { return one_of(code, {ATTACK, ENGATK, H_ATTACK, RUSH}); };
  if (!attacking(u->action)) {
    auto_target = 0;
    return;
  }
  // The target is chosen and the hero turned when an attack follows some other action. In an
  // attack that follows another the target is kept without a new turn, and the first other action
  // clears it above.
  if (attacking(u->prev_action)) return;
  if (!live_unit(auto_target)) {
    auto_target = 0;
    if (!riding && !aiming && u->actor) {
      const float fx = std::cos(u->facing), fy = std::sin(u->facing);
      float best = 99999.0f;
      for (int32_t r = unit_array.size(); r >= 1; --r) {
        const Unit* other = r == u->recno ? nullptr : live_unit(r);
        if (!other || other->nation_recno == 0 || !u->is_hostile_to(int16_t(r))) continue;
        const float dx = other->position.x - u->position.x, dy = other->position.y - u->position.y;
        // Beyond 150 on the ground plane, or with a dot product of 0 or less, which means beside
        // or behind, the unit is passed over.
        if (dx * dx + dy * dy > AUTO_TARGET_RANGE * AUTO_TARGET_RANGE || fx * dx + fy * dy <= 0.0f) continue;
        // The cross product is the distance from the line he faces along, so the unit most nearly
        // in line wins, not the nearest. Facing along x, one at (100, 10) has 10 and beats one at
        // (40, 30) with 30.
        const float sideways = std::fabs(fx * dy - fy * dx);
        if (sideways < best) best = sideways, auto_target = r;
      }
    }
  }
  const Unit* target = live_unit(auto_target);
  if (!target || target->is_dead()) return;
  const float dx = target->position.x - u->position.x, dy = target->position.y - u->position.y,
              dz = target->position.z - u->position.z;
  if (dx * dx + dy * dy + dz * dz > AUTO_TARGET_RANGE * AUTO_TARGET_RANGE) return;
  u->set_move_angle(wrap_360(std::atan2(dy, dx) / DEG));
}

// ---- interaction, mounts, riding and ladders ------------------------------------------------------
int16_t PlayerController::free_prisoner() {
  Unit* u = hero();
  Unit* p = u ? live_unit(u->find_prisoner_ahead(100)) : nullptr;
  if (!p) return 0;
  p->free_prisoner();
  p->clear_task();
  p->vision_range = 2000;
  control_imports.citizen_saved();
  return 1;
}

// Does not act on the unit itself but raises an INTERACT trigger with both record numbers and the
// hero's place, and leaves the outcome to the trigger system.
int16_t PlayerController::interact_unit() {
  Unit* u = hero();
  const int32_t other = u ? u->find_interact_unit(100) : 0;
  if (!other) return 0;
  trigger_system.add(TriggerSystem::INTERACT, 1, int16_t(other), 1, u->recno, 1, u->position.x, u->position.y,
                     u->position.z, 100.0f, 0, frame_clock.game_ms, frame_clock.game_ms, 1, nullptr, 0);
  jump_hold_ms = 0;
  return 1;
}

int16_t PlayerController::hire_mercenary() {
  Unit* u = hero();
  Unit* m = u ? live_unit(u->find_mercenary_ahead(200)) : nullptr;
  return m && m->hire_mercenary(u->recno) ? 1 : 0;
}

int16_t PlayerController::recruit_unit() {
  Unit* u = hero();
  Unit* r = u ? live_unit(u->find_recruitable_unit(100)) : nullptr;
  if (!r) return 0;
  // The old leader is left before the new one is joined, and then the task and the queued actions
  // go, so that orders from before do not run on under the hero.
  r->leave_leader();
  r->join_leader(u->recno);
  r->clear_task();
  if (r->action_queue) {
    r->action_queue->end_current(*r);
    r->action_queue->queued.clear();
  }
  if (r->status_bar) {
    r->status_bar->free_sprite();
    r->status_bar->draw_name();
  }
  return 1;
}

int16_t PlayerController::interact_item() {
  Unit* u = hero();
  const Item* item = u ? item_array[u->find_interact_item(200)] : nullptr;
  // Triggers address items by their update-list number.
  if (!item || !item->update_number) return 0;
  trigger_system.add(TriggerSystem::INTERACT, 2, item->update_number, 1, u->recno, 1, u->position.x,
                     u->position.y, u->position.z, 200.0f, 0, frame_clock.game_ms, frame_clock.game_ms, 1,
                     nullptr, 0);
  return 1;
}

int16_t PlayerController::open_barracks() {
  Unit* u = hero();
  const int32_t office = u ? u->find_recruit_facility() : 0;
  if (!office) return 0;
  control_imports.open_barrack_screen(u->recno, office, 1);
  return 1;
}

// A workshop that works iron or wood answers only to MIRVALD, and only within 1024 of it.
int16_t PlayerController::open_workshop() {
  constexpr double MIRVALD_REACH = 1024.0;
  Unit* u = hero();
  const int32_t recno = u ? u->find_workshop_facility() : 0;
  Facility* f = recno ? facility_array[recno] : nullptr;
  const Workshop* w = f ? f->as_workshop() : nullptr;
  if (!w) return 0;
  if (w->material != Workshop::NORMAL) {
    const UnitType* t = unit_res[u->unit_type];
    if (!t || std::strcmp(t->name, PARTY_HERO_NAMES[PARTY_HEROES - 1]) != 0) return 0;
    const double dx = double(u->position.x) - f->position.x, dy = double(u->position.y) - f->position.y,
                 dz = double(u->position.z) - f->position.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) >= MIRVALD_REACH) return 0;
  }
  control_imports.open_workshop_screen(u->recno, recno, 1);
  return 1;
}

int16_t PlayerController::mount(bool key) {
  Unit* u = hero();
  if (!key || !u || !u->can_take_command() || in_air(*u) || u->get_horse()) return 0;
  Unit* m = live_unit(u->find_mount_near(UNIT_KIND_HORSE));
  // set_mount comes last, so when one of the earlier tests fails neither unit is changed.
  if (!m || m->rider_recno != 0 || u->set_mount(m->recno) != 1) return 0;
  riding = 1;
  jump_hold_ms = 0;
  clear_aim();
  ride_facing = u->get_facing() / DEG;
  return 1;
}

int16_t PlayerController::dismount(bool key) {
  Unit* u = hero();
  if (!key || !u || !u->can_take_command() || in_air(*u) || u->action != H_IDLE) return 0;
  const Unit* m = live_unit(u->get_horse());
  if (!m || (m->action != IDLE && m->action != IDLE2 && m->action != IDLE3)) return 0;
  if (u->set_mount(0) != 1) return 0;
  riding = 0;
  jump_hold_ms = 0;
  return 1;
}

namespace {

// Tests a range, so the codes from H_MNT_L to H_DMNT_R have to stay next to each other, with no
// other action between.
bool mounting_or_dismounting(const Unit& u) {
  return u.action >= H_MNT_L && u.action <= H_DMNT_R;
}

bool standing(const Unit& m) {
  return one_of(m.action, {IDLE, IDLE2, IDLE3});
}

// The facing (degrees) turned toward the target by at most `most` degrees.
float turn_toward(float facing, float target, float most) {
  // Goes the shorter way: from 350 toward 10 the difference is 340, so 20 is added, or the limit
  // if that is less. The result is not wrapped: with a limit of 15 this gives 365.
  const float d = wrap_360(facing - target);
  if (d >= 180.0f) return facing + std::min(std::fabs(360.0f - d), most);
  if (d > 0.0f) return facing - std::min(d, most);
  return facing;
}

}  // namespace

// Runs a frame in the saddle. The interaction key is offered to one step after another and the
// first that succeeds ends the frame; when none does, the same key may dismount. After that come
// the attack, the steering and the step, and the result is 1 in any case.
int16_t PlayerController::ride_input(bool interact, bool key_a, bool key_b, bool hold, float direction,
                                     int32_t code, int32_t speed) {
  // The modes take the quick potion keys before they come here.
  if (interact && (free_prisoner() || interact_unit() || hire_mercenary() || recruit_unit() ||
                   interact_item() || open_barracks() || open_workshop()))
    return 1;
  const bool mouse_steers = mode == 3 && config.camera_follows_hero;
  if (!mouse_steers) hold_camera_heading(mode == 3 ? false : hold);
  if (dismount(interact)) return 1;
  ride_attack(key_a, key_b);
  ride_steer(direction, speed, animation_time_left(), hold);
  ride_step(code, hold);
  return 1;
}

// The rising drift of a jump on foot has no counterpart in the saddle: the time left goes unused.
void PlayerController::ride_steer(float direction, int32_t speed, float, bool hold) {
  Unit* u = hero();
  const Unit* m = u ? live_unit(u->get_horse()) : nullptr;
  // The hold key stops the steering outside mode 3, as do an unfinished mount or dismount and a
  // mount in one of its STOP actions.
  if (!m || (hold && mode != 3) || u->mount_state_a == 0 || mounting_or_dismounting(*u) ||
      one_of(m->action, {STOP, STOP_B}))
    return;
  const float most = CharMoveSettings::turn_angle;
  const bool has_direction = direction >= 0.0f;
  const float facing = u->get_facing() / DEG;
  CameraView values = target_values();
  const bool camera0 = camera_manager.mode() == 0;

  if (standing(*m)) {
    if (mode == 3 && config.camera_follows_hero == 1 && has_direction && speed == 0) {
      float a = turn_toward(facing, camera_relative_angle(values, direction), most);
      // Standing, the rider turns no further than 15 degrees from where he rode.
      const float off = wrap_360(ride_facing - a);
      // Having ridden at 90, a wish for 60 is 30 off and becomes 75; the next line does the same
      // on the other side.
      if (off > 15.0f && off < 180.0f) a = ride_facing - 15.0f;
      if (off > 180.0f && off < 345.0f) a = ride_facing + 15.0f;
      u->set_move_angle(a);
    }
  } else {
    // An exact comparison, so ride_heading has to be stored at the end by the very same
    // expression.
    auto turned_since_last = [&] { return u->get_move_angle() * DEG != ride_heading; };
    CollisionObject* body = body_of(*u);
    land(*u, body, landing_state, run_start_time);
    if (camera0 && camera_manager.motions) camera_manager.camera(0).restart(values, Misc::now_ms());
    const bool go = speed && has_direction;
    if (go && !in_air(*u) && m->can_take_command() && !(mode == 3 && direction == 270.0f)) {
      const float target = mode == 3 && config.camera_follows_hero == 0
                               ? std::fmod(direction, 360.0f) + facing - (direction > 180.0f ? 270.0f : 90.0f)
                               : camera_relative_angle(values, direction);
      u->set_move_angle(wrap_360(turn_toward(facing, target, most)));
      if (heading_hold == 0 && camera0 && turned_since_last()) {
        const float swing = mode != 3            ? swing_for(direction)
                            : direction > 180.0f ? direction - 270.0f
                                                 : direction - 90.0f;
        // The camera turns no further in a frame than the mount may: the limit is the largest
        // turn, in radians.
        const float limit = most * DEG;
        values.heading = wrap_pi(values.heading + std::clamp(swing, -limit, limit));
        if (camera_manager.motions) camera_manager.camera(0).restart(values, Misc::now_ms());
      }
    } else if (go && in_air(*u) && landing_state == 2) {
      const float from = u->get_move_angle();
      const float target = camera_relative_angle(values, direction);
      u->set_move_angle(
          wrap_360(from + std::clamp(std::remainder(target - from, 360.0f), -LANDING_TURN, LANDING_TURN)));
      landing_state = 0;
    }
  }
  ride_heading = u->get_move_angle() * DEG;
}

void PlayerController::ride_step(int32_t code, bool hold) {
  Unit* u = hero();
  Unit* m = u ? live_unit(u->get_horse()) : nullptr;
  if (!m || u->mount_state_a == 0 || mounting_or_dismounting(*u) || !m->can_take_command()) return;
  if (u->action == H_ATTACK) {
    if (standing(*m)) return;
    if (code == 0) {
      // A rider who lets go of the keys during an attack on a moving mount is brought into step
      // with it in the last 100 ms, so the strike is not cut off earlier.
      if (u->animation_time_left() < 100.0f) u->sync_with_mount();
      return;
    }
  }
  const int32_t riding_action = move_action();
  if (code != 0 && riding_action != H_IDLE) {
    const bool backward = one_of(code, {20, 12, 13});
    const bool side = code == 28 || code == 34;
    // Free riding follows the gait from move_action. With the hold key, or backward in mode 3, the
    // branch below steps ahead or back instead.
    if (!hold && !(mode == 3 && backward)) {
      if (riding_action == H_WALK) u->ride_step(true);
      if (riding_action == H_BACK) u->ride_step(false);
      if (riding_action == H_RUN) u->ride_forward();
      // Renewed as he rides, so the 15-degree limit at a standstill counts from his latest
      // direction.
      ride_facing = u->get_move_angle();
      return;
    }
    if (!side) {
      u->ride_step(!backward);
      ride_facing = u->get_move_angle();
      return;
    }
  }
  if (code == 0 || one_of(m->action, {RUN, TIPTOE, WALK, MOVE_B})) u->sync_with_mount();
}

int16_t PlayerController::attach_to_item(bool key) {
  Unit* u = hero();
  if (!key || !u || u->ladder_item || !u->can_take_command() || in_air(*u)) return 0;
  int16_t at_foot = -1;
  const int32_t item = u->find_interact_item_near(at_foot);
  if (!item || !u->place_at_item(item, 1, at_foot)) return 0;
  // Reached once the hero has been placed at the item: aiming ends and the scene's anti-portals go
  // off.
  item_control = 1;
  clear_aim();
  set_scene_anti_portals(false);
  jump_hold_ms = 0;
  return 1;
}

int16_t PlayerController::item_input(bool hold, float direction, int32_t code, int32_t speed) {
  hold_camera_heading(hold);
  Unit* u = hero();
  if (u && u->can_take_command() && move_action() == CLIMB && code && speed) {
    // The directions ahead give 45 to 135 and left gives 180, which climb up; those backward give
    // 225 to 315 and right gives 360, which climb down.
    if (direction >= 0.0f && direction <= 180.0f)
      u->climb_up_step();
    else
      u->climb_down_step();
  }
  return 1;
}
