#include "control/player_controller.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "control/control_imports.h"
#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "foundation/byte_io.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "foundation/turn_angle.h"
#include "game/config.h"
#include "game/save_stream.h"
#include "media/mouse_key.h"
#include "nations/nation_array.h"
#include "units/action_codes.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/unit_task.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"
#include "world/follow_camera.h"
#include "world/world.h"
#include "world/world_array.h"
#include "world/world_scene.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float DEGREES = 180.0f / PI;
// How far a hero caught dismounting is set off his mount.
constexpr float DISMOUNT_STEP = 30.0f;

Unit* hero_of(uint32_t recno) {
  const auto n = static_cast<int32_t>(recno);
  if (n <= 0 || n > unit_array.size() || unit_array.is_deleted(n)) return nullptr;
  return unit_array[n];
}

// The options' control scheme; a value that names no hero mode counts as the keyboard.
int options_scheme() {
  const uint32_t s = config.control_scheme;
  return s <= 3 ? static_cast<int>(s) : 0;
}

bool game_controller_attached() {
  for (const Joystick& j : mouse.joystick)
    if (j.device) return true;
  return false;
}

// The camera value block as the record keeps it: projection, target, heading, pitch, roll,
// distance, field of view, orthographic scale.
void put_view(uint8_t* p, const CameraView& v) {
  bytes::put_u32(p, static_cast<uint32_t>(v.projection));
  const float f[9] = {v.target.x, v.target.y, v.target.z,      v.heading,           v.pitch,
                      v.roll,     v.distance, v.field_of_view, v.orthographic_scale};
  for (int i = 0; i < 9; ++i) bytes::put_f32(p + 4 + 4 * i, f[i]);
}

CameraView get_view(const uint8_t* p) {
  CameraView v;
  v.projection = bytes::get_i32(p);
  float f[9];
  for (int i = 0; i < 9; ++i) f[i] = bytes::get_f32(p + 4 + 4 * i);
  v.target = D3DVECTOR{f[0], f[1], f[2]};
  v.heading = f[3];
  v.pitch = f[4];
  v.roll = f[5];
  v.distance = f[6];
  v.field_of_view = f[7];
  v.orthographic_scale = f[8];
  return v;
}

// Each field of the record with its offset; `write` and `read` walk the same list.
template <class Record, class Io>
void each_field(Record& c, Io&& io) {
  io.u32(0, c.unit_recno);
  io.u32(4, c.main_character);
  io.i32(8, c.command_points);
  io.u32(12, c.second_unit);
  io.i32(16, c.mode);
  io.i32(20, c.previous_mode);
  io.pointer(24);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) io.f32(28 + 12 * i + 4 * k, c.view_footprint[i][k]);
  io.raw(76, c.camera_values, PlayerController::CAMERA_VALUES_SIZE);
  io.u8(116, c.heading_hold);
  io.f32(117, c.held_heading);
  io.i16(122, c.hit_count);
  io.u8(124, c.charmove_detect_block);
  io.i32(125, c.rts_substate);
  io.u8(129, c.mode_change_pending);
  io.i32(130, c.tap_code);
  io.u32(134, c.tap_time);
  io.i32(138, c.tap_released);
  io.raw(142, c.attack_key_state, 3);
  io.u8(145, c.attack_key_reserved);
  io.raw(146, c.attack_key_fresh, 4);
  io.u8(150, c.combo_queued);
  io.u32(151, c.combo_time);
  io.i16(155, c.combo_letter);
  io.u8(157, c.chain_count);
  io.i32(158, c.jump_hold_ms);
  io.i32(162, c.auto_target);
  io.i16(166, c.landing_state);
  io.u32(168, c.run_start_time);
  io.u8(172, c.aiming);
  io.f32(173, c.aim_heading);
  io.f32(177, c.aim_base_heading);
  io.f32(181, c.aim_base_pitch);
  io.i16(185, c.aim_turning);
  io.i32(187, c.aim_target);
  io.u8(191, c.aim_icon_frame);
  io.u32(192, c.aim_icon_time);
  io.u8(196, c.riding);
  io.f32(197, c.ride_heading);
  io.f32(201, c.ride_facing);
  io.i16(205, c.item_control);
  io.i32(211, c.pick_target);
  io.i32(215, c.pick_target_kind);
  io.i16(219, c.pick_attack_started);
  io.i32(221, c.pick_state);
  io.f32(225, c.mouse_sensitivity);
  io.f32(233, c.rts_scroll_speed);
  io.f32(237, c.rts_distance);
  io.i32(241, c.rts_previous_phase);
  io.i32(245, c.rts_phase);
  io.raw(249, c.group_count, PlayerController::GROUPS);
  io.u8(260, c.drag_base_count);
  for (int g = 0; g < PlayerController::GROUPS; ++g)
    for (int k = 0; k < PlayerController::GROUP_SIZE; ++k) io.i32(261 + 400 * g + 4 * k, c.groups[g][k]);
  io.u8(4661, c.rts_dragging);
  io.u8(4662, c.current_group);
  io.u8(4663, c.rts_hero_slot);
  io.i32(4664, c.rts_entry_hero);
  io.f32(4668, c.rts_press_x);
  io.f32(4672, c.rts_press_y);
  io.i32(4680, c.rts_hover_kind);
  io.u32(4684, c.rts_cursor_time);
  io.i32(4688, c.rts_hover_target);
  io.i32(4692, c.rts_cursor_anim);
  io.raw(4696, c.rts_cursor_frame, sizeof c.rts_cursor_frame);
  io.pointer(4705);
  io.pointer(4709);
  io.u8(4713, c.rts_confirm_pending);
  io.f32(4714, c.last_move_angle);
}

struct Writer {
  uint8_t* p;
  void u8(size_t at, uint8_t v) { p[at] = v; }
  void i16(size_t at, int16_t v) { bytes::put_u16(p + at, static_cast<uint16_t>(v)); }
  void u32(size_t at, uint32_t v) { bytes::put_u32(p + at, v); }
  void i32(size_t at, int32_t v) { bytes::put_u32(p + at, static_cast<uint32_t>(v)); }
  void f32(size_t at, float v) { bytes::put_f32(p + at, v); }
  void raw(size_t at, const void* v, size_t n) { std::memcpy(p + at, v, n); }
  // Run-time pointers mean nothing in another run.
  void pointer(size_t at) { bytes::put_u32(p + at, 0); }
};

struct Reader {
  const uint8_t* p;
  void u8(size_t at, uint8_t& v) { v = p[at]; }
  void i16(size_t at, int16_t& v) { v = bytes::get_i16(p + at); }
  void u32(size_t at, uint32_t& v) { v = bytes::get_u32(p + at); }
  void i32(size_t at, int32_t& v) { v = bytes::get_i32(p + at); }
  void f32(size_t at, float& v) { v = bytes::get_f32(p + at); }
  void raw(size_t at, void* v, size_t n) { std::memcpy(v, p + at, n); }
  void pointer(size_t) {}
};

// Marks the bytes some field covers.
struct Coverage {
  uint8_t* named;
  void mark(size_t at, size_t n) { std::memset(named + at, 1, n); }
  template <class T>
  void u8(size_t at, T&) {
    mark(at, 1);
  }
  template <class T>
  void i16(size_t at, T&) {
    mark(at, 2);
  }
  template <class T>
  void u32(size_t at, T&) {
    mark(at, 4);
  }
  template <class T>
  void i32(size_t at, T&) {
    mark(at, 4);
  }
  template <class T>
  void f32(size_t at, T&) {
    mark(at, 4);
  }
  template <class T>
  void raw(size_t at, T*, size_t n) {
    mark(at, n);
  }
  void pointer(size_t at) { mark(at, 4); }
};

bool valid_mode(int32_t m) {
  return m >= 0 && m < PlayerController::MODES;
}

}  // namespace

const char* const PlayerController::PARTY_HERO_NAMES[PARTY_HEROES] = {"ZERA_OF_VOL", "BRUL_DE_KOVS", "KORLEM",
                                                                      "MIRVALD"};

PlayerController player_controller;

PlayerController::PlayerController() = default;

// ---- modes -------------------------------------------------------------------------------------

void PlayerController::set_mode(int new_mode) {
  if (mode_change_pending || camera_transition() || item_control) return;
  if (!valid_mode(new_mode)) return;
  // The command mode returns only to the mode it was entered from.
  if (mode == COMMAND_MODE && new_mode != previous_mode) return;
  if (new_mode == mode) return;
  // Leaving the command mode ends the orders it gave the hero; while it runs the scene's
  // anti-portals are off.
  if (mode == COMMAND_MODE)
    if (Unit* h = hero_of(unit_recno)) h->clear_task();
  switch_mode(true);
  if (new_mode == COMMAND_MODE) set_scene_anti_portals(false);
  mode_change_pending = 1;
  previous_mode = mode;
  mode = new_mode;
}

void PlayerController::switch_mode(bool keep_unit) {
  if (!keep_unit) {
    clear_aim();
    aim_target = 0;
    aim_turning = 0;
    dismount_hero();
    leave_common();
    unit_recno = 0;
  }
  switch (mode) {
    case 2:
      clear_pick();
      pick_attack_started = 0;
      break;
    case COMMAND_MODE:
      rts_dragging = 0;
      rts_switch(keep_unit);
      break;
    default:
      break;
  }
  mouse.flush();
  mode_change_pending = 0;
}

void PlayerController::update() {
  if (units_imports.processing_stopped()) return;
  if (units_imports.cut_scene()) {
    if (mode == COMMAND_MODE) rts_dragging = 0;
    return;
  }
  if (mode == COMMAND_MODE) {
    const Unit* hero = hero_of(unit_recno);
    if (hero && hero->is_dead()) set_mode(previous_mode);
  }
  // Modes 0 to 3 always let go; the command mode once its camera is back on the hero.
  if (mode_change_pending && (previous_mode != COMMAND_MODE || rts_can_leave())) {
    mode_change_pending = 0;
    switch (mode) {
      case 0:
      case 1:
      case 3:
        mouse.show_cursor();
        break;
      case 2:
        clear_pick();
        pick_attack_started = 0;
        break;
      case COMMAND_MODE:
        rts_enter();
        break;
      default:
        break;
    }
  }
  if (aiming) {
    update_aim();
    return;
  }
  mode_step(mode_change_pending ? previous_mode : mode);
}

void PlayerController::mode_step(int which) {
  switch (which) {
    case 0:
    case 1:
    case 3:
      update_camera_heading();
      update_auto_target();
      break;
    case 2:
      update_pick();
      break;
    case COMMAND_MODE:
      rts_update();
      break;
    default:
      break;
  }
}

void PlayerController::draw() {
  // The hero modes draw nothing but the aim icon.
  if (mode == COMMAND_MODE && !mode_change_pending) {
    rts_draw();
    return;
  }
  if (aiming && (mode == 0 || mode == 1 || mode == 3)) draw_aim_icon();
}

// ---- the part's start, a load and the hero -----------------------------------------------------

void PlayerController::reset() {
  const uint32_t keep = unit_recno;
  switch_mode(false);
  mode = 0;
  unit_recno = keep;
  charmove_detect_block = 0;
  rts_distance = DEFAULT_RTS_DISTANCE;
  rts_load_tracks();
  mouse.flush();
  int scheme = options_scheme();
  if (scheme == 1 && !game_controller_attached()) scheme = 0;
  config.control_scheme = static_cast<uint32_t>(scheme);
  set_mode(scheme);
  // The options' sensitivity holds from the start, not only once the option menu was opened.
  set_mouse_sensitivity(config.mouse_sensitivity);
}

void PlayerController::init() {
  mouse.flush();
  const CameraView saved = get_view(camera_values);
  const uint32_t now = Misc::now_ms();
  if (camera_manager.motions && camera_manager.mode() == 0) camera_manager.camera(0).restart(saved, now);
  const int32_t loaded = mode;
  const int scheme = options_scheme();
  set_mouse_sensitivity(config.mouse_sensitivity);
  rts_load_tracks();
  if (loaded == COMMAND_MODE) {
    previous_mode = scheme;
    mode = COMMAND_MODE;
    if (camera_manager.motions) {
      // The free camera a load starts in hands over only to the hero camera.
      if (camera_manager.mode() == CameraManager::FREE_MODE) camera_manager.set_mode(0);
      camera_manager.set_mode(COMMAND_MODE);
      camera_manager.camera(COMMAND_MODE).start(saved, saved, now);
    }
    rts_init();
  } else {
    mode = scheme;
  }
  Unit* hero = hero_of(unit_recno);
  if (!hero) return;
  const uint32_t game_now = frame_clock.game_ms;
  auto restart_animation = [&] {
    const int32_t entry = hero->find_anim_entry();
    if (entry > 0) hero->start_animation(entry, game_now, -1);
    hero->action_is_new = 0;
  };
  Unit* mount = hero->horse_recno ? hero_of(static_cast<uint32_t>(hero->horse_recno)) : nullptr;
  if (hero->mount_state_a == 255) {
    // Caught mounting: he is on, facing as the mount.
    if (mount) {
      hero->set_facing(mount->get_facing());
      hero->set_move_angle(mount->get_facing() * DEGREES);
    }
    hero->mount_state_a = 1;
    hero->stop(0, 1);
    restart_animation();
  } else if (hero->mount_state_b == 255) {
    // Caught dismounting: he is set down beside the mount, turned a quarter to the right.
    const float f = hero->get_facing();
    D3DVECTOR at;
    hero->get_position(at);
    hero->set_position(at.x + std::cos(f) * DISMOUNT_STEP, at.y + std::sin(f) * DISMOUNT_STEP, at.z);
    const float turned = f - PI / 2;
    hero->set_facing(turned);
    hero->set_move_angle(turned * DEGREES);
    hero->mount_state_b = 1;
    if (hero->is_dead())
      hero->set_action(act::DIE, 0, 1);
    else
      hero->stop(0, 1);
    restart_animation();
  } else if (hero->horse_recno == 0) {
    if (hero->jump_flag == 0 && hero->ladder_item == 0) hero->set_action(act::IDLE, 0, 1);
  } else {
    hero->set_action(act::H_IDLE, 0, 1);
    if (mount) mount->set_action(act::IDLE, 0, 1);
  }
}

int16_t PlayerController::set_controlled_unit(int32_t recno) {
  Unit* hero = recno > 0 ? hero_of(static_cast<uint32_t>(recno)) : nullptr;
  if (!hero || hero->is_dead()) {
    // No dangling hero: nothing stays controlled and the camera is free.
    if (Unit* old = hero_of(unit_recno)) old->ai_controlled = 1;
    unit_recno = 0;
    unit_array.player_unit = 0;
    control_imports.set_player_unit(0);
    if (camera_manager.follow_unit != 0) {
      camera_manager.set_follow_unit(0);
      if (camera_manager.motions && camera_manager.mode() == 0)
        camera_manager.set_mode(CameraManager::FREE_MODE);
    }
    return 0;
  }
  const uint32_t old_recno = unit_recno;
  unit_recno = static_cast<uint32_t>(recno);
  unit_array.player_unit = static_cast<int16_t>(recno);
  control_imports.set_player_unit(recno);
  // The hero camera follows him.
  camera_manager.set_follow_unit(recno);
  if (camera_manager.motions && camera_manager.mode() != 0 && mode != COMMAND_MODE)
    camera_manager.set_mode(0);
  if (old_recno != unit_recno) {
    if (Unit* old = hero_of(old_recno)) {
      old->ai_controlled = 1;
      // Not built yet: the old hero's body turns back into a computer unit's in the collision world.
      if (old->ladder_item == 0) old->stop(0, 1);
    }
  }
  hero->combo_window = 0;
  hero->ai_controlled = mode == COMMAND_MODE ? 1 : 0;
  return 1;
}

namespace {

// The party place 0..3 of the unit's type, -1 for a unit of no party hero.
int party_place(const Unit& u) {
  const UnitType* type = unit_res[u.unit_type];
  for (int i = 0; type && i < PlayerController::PARTY_HEROES; ++i)
    if (Misc::equal_nocase(type->name, PlayerController::PARTY_HERO_NAMES[i])) return i;
  return -1;
}

// The last live unit of the party hero's type, null when there is none.
Unit* party_hero(int place) {
  const int32_t type = unit_res.find(PlayerController::PARTY_HERO_NAMES[place]);
  return type > 0 ? hero_of(static_cast<uint32_t>(unit_array.find_by_type(static_cast<int16_t>(type))))
                  : nullptr;
}

// Control may pass to him: alive, not held back by the script, and not retreated from a death.
bool may_take_control(const Unit& u) {
  return !u.is_dead() && u.control_flag == 0 && u.retreat != -1;
}

// His queued action ends and the queue empties.
void empty_queue(Unit& u) {
  if (!u.action_queue) return;
  u.action_queue->end_current(u);
  u.action_queue->queued.clear();
}

}  // namespace

int16_t PlayerController::switch_to_next_hero(int32_t which) {
  Unit* current = hero_of(unit_recno);
  const int place = current ? party_place(*current) : -1;
  if (place < 0 || which < 0 || which > PARTY_HEROES) return 0;
  Unit* next = nullptr;
  if (which == 0) {
    // A fallen hero hands on to anyone; a living one only to a hero the minimap reaches.
    const bool anywhere = current->is_dead();
    for (int k = 1; k < PARTY_HEROES && !next; ++k) {
      Unit* c = party_hero((place + k) % PARTY_HEROES);
      if (c && may_take_control(*c) && !c->is_prisoner() &&
          (anywhere || control_imports.in_minimap_range(c->position.x, c->position.y)))
        next = c;
      else
        camera_manager.scene_load_now = 1;
    }
  } else if (which - 1 != place) {
    Unit* c = party_hero(which - 1);
    if (c && c != current && may_take_control(*c)) next = c;
  }
  if (!next) return 0;
  // The scenes around the new hero load at once.
  if (which != 0) camera_manager.scene_load_now = 1;

  cancel_aim(true);
  riding = next->horse_recno != 0 ? 1 : 0;
  if (!set_controlled_unit(next->recno)) return 0;
  nation_array.player_nation = next->nation_recno;
  if (mode == 3) hold_camera_heading(true);

  // The new hero stops what he was doing; his task waits in his second slot until the player lets
  // him go, and his troop drops its own. The previous hero takes back the task he had.
  if (which == 0 || mode != COMMAND_MODE) {
    empty_queue(*next);
    next->stop(0, 1);
  }
  if (mode == COMMAND_MODE) return 1;
  if (!next->task.is_hold_marker()) {
    next->task_b = next->task;
    next->task = UnitTask{};
  }
  if (next->troop) {
    const std::vector<int32_t>& members = next->troop->members;
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
      Unit* m = hero_of(static_cast<uint32_t>(*it));
      if (!m) continue;
      empty_queue(*m);
      m->clear_task();
    }
  }
  if (!current->task_b.is_hold_marker()) {
    current->task = current->task_b;
    current->task_b = UnitTask::hold_marker();
  }
  return 1;
}

void PlayerController::restore_cursor() {
  switch (mode) {
    case 0:
    case 1:
    case 3:
      mouse.hide_cursor();
      break;
    case 2:
      mouse.show_cursor();
      break;
    case COMMAND_MODE:
      rts_dragging = 0;
      rts_hover_kind = 0;
      break;
    default:
      break;
  }
}

void PlayerController::dismount_hero() {
  Unit* hero = hero_of(unit_recno);
  if (!hero) return;
  // A mount deleted under him already let him go: he is on foot all the same.
  riding = 0;
  if (hero->horse_recno == 0) return;
  if (Unit* mount = hero_of(static_cast<uint32_t>(hero->horse_recno)))
    if (mount->rider_recno == static_cast<int32_t>(unit_recno)) mount->rider_recno = 0;
  hero->horse_recno = 0;
}

void PlayerController::leave_common() {
  if (!hero_of(unit_recno)) return;
  item_control = 0;
  mouse.flush();
  set_scene_anti_portals(true);
}

void PlayerController::set_scene_anti_portals(bool on) {
  Scene* scene = world_array.current ? world_array.current->engine_scene() : nullptr;
  if (scene) scene->set_anti_portals_enabled(on ? 1 : 0);
}

float PlayerController::animation_time_left() const {
  const Unit* hero = hero_of(unit_recno);
  return hero ? hero->animation_time_left() : 0.0f;
}

float PlayerController::animation_length() const {
  const Unit* hero = hero_of(unit_recno);
  return hero ? hero->animation_length() : 0.0f;
}

// ---- camera ------------------------------------------------------------------------------------

void PlayerController::hold_camera_heading(bool hold) {
  if (hold) {
    const Unit* hero = hero_of(unit_recno);
    if (!hero) return;
    heading_hold = 2;
    TurnAngle facing;
    facing.set_radians(hero->get_facing());
    held_heading = facing.degrees();
  } else if (heading_hold == 2) {
    heading_hold = 1;
  }
}

void PlayerController::update_camera_heading() {
  Unit* hero = hero_of(unit_recno);
  if (!hero || !camera_manager.motions || camera_manager.mode() != 0) return;
  if (heading_hold == 0) return;
  // A rail of the hero's scene owns the view.
  if (hero->world_scene && hero->world_scene->follow_camera && hero->world_scene->follow_camera->is_on_rail())
    return;
  // Not built yet: the mouse-look rider's camera behind the rider.
  CameraView view = camera_manager.camera(0).get_target();
  TurnAngle heading, held;
  heading.set_radians(view.heading);
  held.set_degrees(held_heading);
  const TurnAngle before = heading;
  const bool arrived = heading.turn_towards(held, HEADING_STEP_DEGREES / 360.0f);
  // The camera turns by the step itself, never the long way round a wrapped value.
  float turned = (heading - before).value();
  if (turned > 0.5f) turned -= 1.0f;
  if (turned != 0.0f) {
    view.heading += turned * 2.0f * PI;
    camera_manager.camera(0).restart(view, Misc::now_ms());
  }
  if (arrived && heading_hold == 1) heading_hold = 0;
}

float PlayerController::camera_relative_angle(const CameraView& view, float direction) {
  const float h = view.heading * DEGREES;
  if (!std::isfinite(h) || !std::isfinite(direction)) return -1.0f;
  double a = std::fmod(std::fmod(double{h}, 360.0) + 360.0, 360.0);
  a = std::fmod(std::trunc(a + direction - 90.0), 360.0);
  if (a < 0) a += 360.0;
  return static_cast<float>(a);
}

void PlayerController::set_mouse_sensitivity(float value) {
  if (std::isnan(value)) return;
  mouse_sensitivity = value < -1.0f ? -1.0f : value > 1.0f ? 1.0f : value;
}

// ---- heroes ------------------------------------------------------------------------------------

bool PlayerController::is_hero_name(const char* name) {
  if (!name) return false;
  for (const char* h : PARTY_HERO_NAMES)
    if (Misc::equal_nocase(name, h)) return true;
  return false;
}

bool PlayerController::is_hero_unit(int32_t recno) {
  const Unit* u = recno > 0 ? hero_of(static_cast<uint32_t>(recno)) : nullptr;
  if (!u) return false;
  const UnitType* type = unit_res[u->unit_type];
  return type && is_hero_name(type->name);
}

// ---- the saved record --------------------------------------------------------------------------

void PlayerController::write_record(std::vector<uint8_t>& out) const {
  const size_t at = out.size();
  out.insert(out.end(), unnamed_.begin(), unnamed_.end());
  each_field(*this, Writer{out.data() + at});
}

const char* PlayerController::record_fault(const uint8_t* p) {
  if (!valid_mode(bytes::get_i32(p + 16)) || !valid_mode(bytes::get_i32(p + 20))) return "control mode";
  // The command mode's values index its groups.
  const int32_t phase = bytes::get_i32(p + 245);
  if (phase < RTS_RISING || phase > RTS_LEFT) return "command-mode phase";
  for (int g = 0; g < GROUPS; ++g)
    if (p[249 + g] > GROUP_SIZE) return "selection group count";
  if (p[4662] > 9) return "current selection group";
  if (p[260] > p[249]) return "selection's drag base";
  return nullptr;
}

bool PlayerController::read_record(const uint8_t* p) {
  if (record_fault(p)) return false;
  unnamed_.assign(p, p + RECORD_SIZE);
  uint8_t named[RECORD_SIZE] = {};
  each_field(*this, Coverage{named});
  for (uint32_t i = 0; i < RECORD_SIZE; ++i)
    if (named[i]) unnamed_[i] = 0;
  each_field(*this, Reader{p});
  // What lives only within one run starts anew.
  rts_follow_camera = nullptr;
  rts_cursor_set = rts_cursor_texture = nullptr;
  std::memset(attack_key_state, 0, sizeof attack_key_state);
  attack_key_reserved = 0;
  std::memset(attack_key_fresh, 1, sizeof attack_key_fresh);
  tap_code = 0;
  tap_time = 0;
  combo_letter = 0;
  last_move_angle = 0.0f;
  charmove_detect_block = 0;
  rts_dragging = 0;
  // A loaded aim is checked again by the first frame's update.
  return true;
}

int PlayerController::write(SaveWriter& w) const {
  // The target of the camera in use: the hero camera in camera mode 0 or while aiming, else the
  // camera of the camera manager's mode. The record's own block holds the same, as a load leaves it.
  uint8_t camera[CAMERA_VALUES_SIZE];
  std::memcpy(camera, camera_values, sizeof camera);
  if (camera_manager.motions) {
    const int which = camera_manager.mode() == 0 || aiming ? 0 : camera_manager.mode();
    put_view(camera, camera_manager.camera(which).get_target());
  }
  std::vector<uint8_t> record;
  write_record(record);
  std::memcpy(record.data() + 76, camera, sizeof camera);
  w.record(record);
  return w.record(camera, CAMERA_VALUES_SIZE);
}

int PlayerController::read(SaveReader& r) {
  std::vector<uint8_t> record(RECORD_SIZE);
  uint8_t camera[CAMERA_VALUES_SIZE];
  if (!r.record(record.data(), record.size()) || !r.record(camera, sizeof camera)) return 0;
  const int32_t m = bytes::get_i32(record.data() + 16), p = bytes::get_i32(record.data() + 20);
  const char* fault = record_fault(record.data());
  if (fault && std::strcmp(fault, "control mode") == 0)
    return r.fail("the player controller's control mode " + std::to_string(valid_mode(m) ? p : m) +
                  " is not one of 0 to 4");
  if (fault) return r.fail(std::string("the player controller's ") + fault + " is out of range");
  if (!read_record(record.data())) return 0;
  std::memcpy(camera_values, camera, sizeof camera);
  return 1;
}
