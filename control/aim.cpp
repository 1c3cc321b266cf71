// Aiming a ranged weapon in first person: camera 1 sits at the hero's eye and turns with the input,
// the hero loads and shoots, and the nearest enemy near the line of sight is locked.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "control/char_move_settings.h"
#include "control/control_imports.h"
#include "control/cut_scene_interface.h"
#include "control/hero_actions.h"
#include "control/player_controller.h"
#include "data/item_res.h"
#include "engine3d/camera.h"
#include "engine3d/colour.h"
#include "engine3d/math3d.h"
#include "engine3d/render_device.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/config.h"
#include "gui/renderer_2d.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "models/actor.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"
#include "world/follow_camera.h"

using namespace act;

namespace {

constexpr float PI = 3.14159265358979f;
// Degrees times DEG give radians, and radians divided by DEG give degrees. The aim keeps
// aim_base_heading and aim_base_pitch in degrees, but aim_heading and the camera views in radians.
constexpr float DEG = 0.017453292f;
// The aim camera: camera 1 of the camera manager.
constexpr int AIM_CAMERA = 1;
constexpr int INTERACT_MODE = 1;
// The stat whose equipment bonus shortens the load, in percent.
constexpr int32_t LOAD_SPEED_STAT = 17;
constexpr int16_t UNIT_KIND_ANIMAL = 7;
// Offsets in world units: the eye stands EYE_HEIGHT above the hero's position and EYE_BACK against
// his actor's y axis. A shot at a locked target goes to CHEST_HEIGHT above that unit's position.
constexpr float EYE_HEIGHT = 70.0f, EYE_BACK = 10.0f, CHEST_HEIGHT = 60.0f;
constexpr uint32_t ICON_FRAME_MS = 100;
constexpr int ICON_FRAMES = 12;
constexpr int ICON_LAYER = 10;
constexpr int ICON_HALF = 15;

// Record numbers run from 1 to size(), so 0 stands for no unit and gives null, as does a deleted
// record. A stored aim_target goes through here at each use because its unit may be gone by then.
Unit* live_unit(int32_t recno) {
  if (recno < 1 || recno > unit_array.size() || unit_array.is_deleted(recno)) return nullptr;
  return unit_array[recno];
}

// Without camera motions this is a default view, so callers that write a view back test `motions`
// again first.
CameraView aim_view() {
  return camera_manager.motions ? camera_manager.camera(AIM_CAMERA).get_target() : CameraView{};
}

// The camera's line of sight.
D3DVECTOR line_of_sight(const CameraView& v) {
  D3DMATRIX m;
  // The third row of the orientation matrix is its z axis, the way the camera looks.
  matrix_orientation(m, v.heading, v.pitch, v.roll, 0.0f);
  return D3DVECTOR{m.m[2][0], m.m[2][1], m.m[2][2]};
}

// An ammo entry can be present with a count of 0, which is no arrows.
bool has_arrows(const Unit& u) {
  const ItemEntry* ammo = u.equipment ? u.equipment->ammo_item() : nullptr;
  return ammo && ammo->count != 0;
}

// Lets update_aim stop a shooting action when the aim breaks off, while any other action, such as
// one begun by a hit, plays on.
bool shooting(int16_t action) {
  return action == SHTLOAD || action == SHTLOADC || action == SHTLOAD2 || action == SHTOUT ||
         action == SHTOUTC || action == SHTIDLE || action == SHTIDLEC || action == SHTOUTH ||
         action == SHTIDLEH;
}

// A new item of the type in the hero's right hand, on the type's bone (the right hand's without one).
Item* into_right_hand(Unit& u, int16_t type) {
  // Record 0 means that no item was made; the hand is then left as it was.
  const int32_t made = item_array.create(type);
  Item* item = made ? item_array[made] : nullptr;
  if (!item) return nullptr;
  item->prepare();
  item->set_visible(true);
  const ItemInfo* info = item_res[type];
  const int32_t bone = info && info->attach_bone ? info->attach_bone : 2;
  u.set_hand_item(int16_t(made), bone, false, nullptr);
  item->hand_bone = bone;
  return item;
}

// The arrow in the hand goes; the melee weapon of hand slot 0 comes back.
void restore_hand(Unit& u) {
  // The hand is emptied first, since the melee item is made only when right_hand_item is 0.
  u.set_hand_item(0, 0, false, nullptr);
  const ItemEntry* melee = u.equipment ? u.equipment->hand_item(0) : nullptr;
  if (melee && u.right_hand_item == 0) into_right_hand(u, melee->type);
}

// Puts the hero camera behind the hero at once.
// The follow camera of the hero's scene rests while he aims.
void enable_scene_follow_camera(const Unit& u, int16_t on) {
  if (u.world_scene && u.world_scene->follow_camera) u.world_scene->follow_camera->set_enabled(on);
}

// Works only in camera mode 0, so cancel_aim restores the camera manager's mode before calling it.
// The loop ends early once heading_hold is back at 0.
void camera_behind_hero(PlayerController& c) {
  c.hold_camera_heading(true);
  c.hold_camera_heading(false);
  // A held heading turns 40 degrees a step: ten steps reach any heading.
  for (int step = 0; step < 10 && camera_manager.motions && camera_manager.mode() == 0 && c.heading_hold != 0;
       ++step)
    c.update_camera_heading();
}

}  // namespace

int screen_width() {
  const int w = int(render_device.present_params.back_buffer_width);
  return w > 0 ? w : 1024;
}

int screen_height() {
  const int h = int(render_device.present_params.back_buffer_height);
  return h > 0 ? h : 768;
}

// ---- beginning and ending ------------------------------------------------------------------------

void PlayerController::enter_first_person() {
  // Sets up the hero for the first-person view: no old target, held in IDLE and his own model
  // hidden from the camera at his eye. Whatever ends the aim has to clear hold_flag again.
  Unit* u = hero();
  if (!u) return;
  u->aim_item = 0;
  u->aim_unit = 0;
  u->hold_flag = 1;
  u->held_action = IDLE;
  if (u->actor) u->actor->set_visible(0);
}

// Returns 1 when the key was used up and 0 when it is free for other uses.
int16_t PlayerController::start_aim(bool key) {
  Unit* u = hero();
  if (!u || !u->actor) return 0;
  // In interact mode the key is taken and nothing happens.
  if (units_imports.scenario_mode() == INTERACT_MODE) return key ? 1 : 0;
  if (!key || !u->can_take_command() || u->jump_flag == 1 || u->is_dead()) return 0;
  enter_first_person();
  u->set_action(IDLE, 0, 1);
  u->aim_state = 0;
  // Load and icon times are counted on the game clock, whereas camera motions are given
  // Misc::now_ms(). The two must not be mixed.
  const uint32_t now = frame_clock.game_ms;
  aiming = 1;
  aim_icon_frame = 1;
  aim_icon_time = now;
  combo_time = now;
  if (camera_manager.motions) camera_manager.set_mode(AIM_CAMERA);
  enable_scene_follow_camera(*u, 0);
  aim_turning = 0;
  aim_target = 0;
  combo_queued = 0;
  aim_base_pitch = 0.0f;
  // The facing comes in radians and is stored as degrees from 0 up: -90 becomes 270. It is the
  // centre of the window that in_aim_window allows around the start of the aim.
  float facing = u->get_facing() / DEG;
  if (!std::isfinite(facing)) facing = 0.0f;
  if (facing < 0.0f) facing += 360.0f;
  aim_base_heading = facing;
  aim_heading = facing * DEG;
  place_aim_camera();
  if (camera_manager.motions) {
    // The camera may still hold the pitch of an earlier aim, so it is levelled to match
    // aim_base_pitch.
    CameraView v = aim_view();
    v.pitch = 0.0f;
    camera_manager.camera(AIM_CAMERA).start(v, v, Misc::now_ms());
  }
  // combo_time, set above, is the start of this load; update_aim measures the loading time from
  // it.
  if (has_arrows(*u)) u->set_action(SHTLOAD, 0, 1);
  // The search reads the aim camera's view, so it comes after the camera has been placed.
  set_aim_target(find_aim_target());
  // Only the item in the right hand goes; restore_hand makes the melee weapon anew from the
  // equipment when the aim ends.
  if (u->right_hand_item) u->set_hand_item(0, 0, false, nullptr);
  return 1;
}

// One action a call: ending the aim comes before shooting, and shooting before turning. The input
// counts as taken in every case, also while the menu is open.
int16_t PlayerController::aim_input(bool end_key, bool fire_key, float direction, int32_t step) {
  if (control_imports.ingame_menu_active()) return 1;
  if (!cancel_aim(end_key) && !fire_aimed_shot(fire_key)) turn_aim(direction, step);
  return 1;
}

int16_t PlayerController::cancel_aim(bool end_key) {
  if (mode == COMMAND_MODE) return 0;
  Unit* u = hero();
  // In modes 0 and 3 a true end_key ends the aim; in mode 1 a false one does, so there the aim
  // lasts as long as the key is held. Other modes do not end it here.
  const bool ends = mode == 0 || mode == 3 ? end_key : mode == 1 ? !end_key : false;
  if (!u || !ends || !aiming) return 0;
  u->set_simple_action(IDLE);
  u->hold_flag = 0;
  aiming = 0;
  aim_target = 0;
  u->aim_state = 0;
  // Camera 1 serves only the aim: the camera manager goes back to its mode with or without a follow
  // camera in the scene.
  if (camera_manager.motions) camera_manager.restore_mode();
  enable_scene_follow_camera(*u, 1);
  restore_hand(*u);
  if (!riding && !item_control) u->stop(0, 1);
  camera_behind_hero(*this);
  if (u->actor) u->actor->set_visible(1);
  return 1;
}

// Drops the aim's flags alone. Camera mode, hand item and the actor's visibility stay as they are,
// unlike in cancel_aim.
void PlayerController::clear_aim() {
  if (Unit* u = hero()) {
    if (aiming) {
      u->aim_item = 0;
      u->aim_unit = 0;
    }
    u->hold_flag = 0;
  }
  aiming = 0;
}

// ---- shooting and turning ------------------------------------------------------------------------

int16_t PlayerController::fire_aimed_shot(bool fire_key) {
  // SHTIDLE is the loaded state that update_aim sets when the load is over, so a key pressed
  // during loading does nothing.
  Unit* u = hero();
  if (!fire_key || !u || u->action != SHTIDLE || !u->equipment || !u->equipment->ranged_item() ||
      !u->equipment->ammo_item())
    return 0;
  const CameraView v = aim_view();
  D3DVECTOR direction = line_of_sight(v);
  if (const Unit* target = live_unit(aim_target)) {
    // The aim camera has distance 0, so v.target is the eye itself and the shot runs from there to
    // the target's chest.
    const D3DVECTOR d = target->position + D3DVECTOR{0.0f, 0.0f, CHEST_HEIGHT} - v.target;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A target at the eye has no direction: the shot keeps the line of sight.
    if (length > 1e-3f && std::isfinite(length))
      direction = D3DVECTOR{d.x / length, d.y / length, d.z / length};
  }
  // aim_point receives a direction here, not a position.
  u->aim_point = direction;
  u->set_action(SHTOUT, 0, 1);
  combo_time = frame_clock.game_ms;
  combo_queued = 0;
  return 1;
}

bool PlayerController::in_aim_window(float& heading, float pitch, bool strictly) const {
  // A heading that is not a number is never in the window (and is never wrapped step by step).
  if (!std::isfinite(heading) || !std::isfinite(pitch) || !std::isfinite(aim_base_heading)) return false;
  // The heading is moved by whole turns to within half a turn of the base, and the caller gets it
  // back changed even when the answer is false. With a base of 350 degrees, a heading of 10
  // becomes 370, which is 20 away rather than 340.
  const float base = aim_base_heading * DEG;
  heading = base + std::remainder(heading - base, 2.0f * PI);
  const float dh = std::fabs(heading / DEG - aim_base_heading), dp = std::fabs(pitch / DEG - aim_base_pitch);
  const float limit = CharMoveSettings::aim_height;
  // Mode 3 turns freely all round and is limited in pitch alone. Turning uses the strict test and
  // the other callers the inclusive one, so a view exactly on the limit still counts as inside for
  // them.
  const bool heading_ok = mode == 3 || (strictly ? dh < limit : dh <= limit);
  return heading_ok && (strictly ? dp < limit : dp <= limit);
}

void PlayerController::turn_aim(float direction, int32_t step) {
  Unit* u = hero();
  if (!u) return;
  // A direction of -1 means no direction. Clearing aim_turning lets update_aim look for targets
  // again.
  if (direction == -1.0f || step == 0) {
    aim_turning = 0;
    return;
  }
  CameraView v = aim_view();
  float h = v.heading, p = v.pitch;
  const float k = mouse_speed() * 0.08f;
  if (mode == 3) {
    const float s = config.invert_mouse ? -1.0f : 1.0f;
    p += float(aim_mouse_dy) * DEG * k * s;
    h += -float(aim_mouse_dx) * DEG * k;
  } else {
    // The direction is an angle in degrees and the step a speed of 1 to 3 degrees a call.
    // Direction 90 with step 2 lowers the pitch value by 2 degrees; direction 0 with step 5 lowers
    // the heading by 3.
    const float a = DEG * float(std::clamp(step, 1, 3));
    p += std::sin(direction * DEG) * -a;
    h += std::cos(direction * DEG) * -a;
  }
  if (!std::isfinite(p)) return;
  p = std::remainder(p, 2.0f * PI);
  // A turn that would leave the window is dropped whole, heading and pitch together. This also
  // rejects a heading that is not finite.
  if (!in_aim_window(h, p, true)) return;
  // The move angle is given in degrees, the facing in radians.
  u->set_move_angle(h / DEG);
  u->set_facing(h);
  u->aim_unit = 0;
  aim_heading = h;
  v.heading = h;
  v.pitch = p;
  if (camera_manager.motions) camera_manager.camera(AIM_CAMERA).restart(v, Misc::now_ms());
  // Turning gives up the lock, and aim_turning keeps update_aim from seeking a new one until the
  // turning stops.
  aim_target = 0;
  aim_turning = 1;
}

// ---- the frame -----------------------------------------------------------------------------------

void PlayerController::update_aim() {
  Unit* u = hero();
  // An aim without its hero (a load, a deleted unit) ends, so the mode's own step runs again.
  if (!u) aiming = 0;
  if (!aiming || !u) return;
  if (u->aim_state || u->is_dead()) {
    // A hit or death ends the aim.
    aiming = 0;
    u->hold_flag = 0;
    // The same restoring steps as in cancel_aim, but without forcing IDLE, so a hit or death
    // action is not cut off.
    if (camera_manager.motions) camera_manager.restore_mode();
    u->aim_state = 0;
    enable_scene_follow_camera(*u, 1);
    restore_hand(*u);
    if (shooting(u->action)) u->stop(0, 1);
    if (u->actor) u->actor->set_visible(1);
    return;
  }
  place_aim_camera();
  const uint32_t now = frame_clock.game_ms;
  const ItemEntry* ammo = u->equipment ? u->equipment->ammo_item() : nullptr;
  if (u->action == SHTLOAD && ammo) {
    // The bonus divides the animation's length: 1200 ms with a bonus of 50 loads in 1200 * 100 /
    // 150 = 800 ms.
    const int32_t bonus = u->equipment->stat_bonus(LOAD_SPEED_STAT, u->recno);
    // A bonus of -100 or below would divide by nothing or load in negative time.
    const float load_ms = u->animation_length() * 100.0f / float(std::max(1, bonus + 100));
    if (load_ms <= float(now - combo_time)) {
      const Item* in_hand = u->right_hand_item ? item_array[u->right_hand_item] : nullptr;
      // An arrow of the right type already in the hand is kept, so no second item is made for it.
      if (!in_hand || in_hand->item_type != ammo->type) {
        // In first person the arrow is not shown.
        if (Item* arrow = into_right_hand(*u, ammo->type)) arrow->set_visible(false);
      }
      u->set_action(SHTIDLE, 0, 1);
    }
  }
  // Once a shot has played out and the hero is idle again, the next load starts by itself while
  // arrows remain.
  if (u->is_idle() && u->equipment && u->equipment->ranged_item() && has_arrows(*u)) {
    u->set_action(SHTLOAD, 0, 1);
    combo_time = now;
    combo_queued = 0;
  }
  if (aim_turning == 0) {
    set_aim_target(find_aim_target());
    check_aim_lock();
  }
}

// Picks the nearest living hostile unit close enough to the line of sight, or 0. Horses and
// animals are passed over.
int32_t PlayerController::find_aim_target() const {
  const Unit* u = hero();
  if (!u) return 0;
  const CameraView v = aim_view();
  float h = v.heading;
  if (!in_aim_window(h, v.pitch, false)) return 0;
  const D3DVECTOR dir = line_of_sight(v);
  const float dir2 = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
  // Written as a negation so that a length that is not a number is refused too.
  if (!(dir2 > 0.0f)) return 0;
  float best = CharMoveSettings::aim_max_distance;
  int32_t result = 0;
  // Runs from the last record down, and only a strictly smaller distance replaces the best, so of
  // two equally near units the higher record number wins.
  for (int32_t r = unit_array.size(); r >= 1; --r) {
    const Unit* other = r == u->recno ? nullptr : live_unit(r);
    if (!other || other->is_dead() || !other->is_hostile_to(int16_t(u->recno))) continue;
    const UnitType* type = unit_res[other->unit_type];
    if (type && (type->kind == UNIT_KIND_HORSE || type->kind == UNIT_KIND_ANIMAL)) continue;
    // Measures to the middle of the unit's height, or to its position when the type is unknown.
    const float half = type ? float(type->height) / 2.0f : 0.0f;
    const D3DVECTOR c = other->position + D3DVECTOR{0.0f, 0.0f, half} - v.target;
    const float d2 = c.x * c.x + c.y * c.y + c.z * c.z;
    const float along = c.x * dir.x + c.y * dir.y + c.z * dir.z;
    // Rounding can make the square of the distance from the line a little negative.
    const float lateral = std::sqrt(std::max(0.0f, d2 - along * along / dir2));
    const float d = std::sqrt(d2);
    // The allowed distance from the line widens by 1 for every 100 of range: at 1000 it is
    // aim_radius + 10.
    if (d / 100.0f + CharMoveSettings::aim_radius < lateral) continue;
    if (d < best) best = d, result = r;
  }
  return result;
}

void PlayerController::set_aim_target(int32_t recno) {
  Unit* u = hero();
  if (!u) return;
  // The target is kept twice, here and in the hero's aim_unit; both must change together.
  aim_target = recno;
  u->aim_unit = int16_t(recno);
}

// Keeps the lock while the target lives, is within range of the hero's position and the view is
// inside the window; otherwise clears both copies of it.
void PlayerController::check_aim_lock() {
  const Unit* target = live_unit(aim_target);
  if (!target) return;
  Unit* u = hero();
  if (u) {
    const D3DVECTOR d = target->position - u->position;
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= CharMoveSettings::aim_max_distance) {
      CameraView v = aim_view();
      float h = v.heading;
      if (in_aim_window(h, v.pitch, false)) {
        v.heading = h;
        if (camera_manager.motions) camera_manager.camera(AIM_CAMERA).restart(v, Misc::now_ms());
        return;
      }
    }
  }
  aim_target = 0;
  if (u) u->aim_unit = 0;
}

// Follows the hero every frame, keeping the camera's pitch and taking the heading from
// aim_heading. Outside mode 3, a view beyond the window leaves the camera where it was.
void PlayerController::place_aim_camera() {
  Unit* u = hero();
  if (!u || !u->actor || !camera_manager.motions) return;
  D3DMATRIX world;
  u->actor->get_world_matrix(world);
  D3DVECTOR y;
  matrix_get_y_axis(y, world);
  CameraView v = aim_view();
  const D3DVECTOR p = u->position;
  v.target = D3DVECTOR{p.x - y.x * EYE_BACK, p.y - y.y * EYE_BACK, p.z + EYE_HEIGHT};
  v.heading = aim_heading;
  v.distance = 0.0f;
  // A copy is tested because in_aim_window rewrites the heading it is given.
  float h = v.heading;
  if (mode != 3 && !in_aim_window(h, v.pitch, false)) return;
  camera_manager.camera(AIM_CAMERA).start(v, v, Misc::now_ms());
}

void PlayerController::draw_aim_icon() {
  const Unit* u = hero();
  if (!u || u->is_dead() || cut_scene_interface.is_active() || !aiming || !control_imports.game_running())
    return;
  // The twelve steps run through five pictures and back, so the icon swells and shrinks in a loop.
  // The clamp below keeps the index inside the table.
  static constexpr int NUMBER[ICON_FRAMES] = {1, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 1};
  const int frame = std::clamp<int>(aim_icon_frame, 1, ICON_FRAMES);
  char name[24];
  std::snprintf(name, sizeof name, "%s%d", aim_target ? "ARCHERICONLOCKED" : "ARCHERICON", NUMBER[frame - 1]);
  // The mip level count is a setting of the whole texture array, so it is put back right after the
  // icon is fetched with a single level.
  const int32_t mips = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  Texture* icon = texture_array.get_texture(name, 1, 0);
  texture_array.set_mip_levels(mips);
  // Red for no arrows takes precedence over green for a locked target; yellow means arrows but no
  // target.
  const Colour colour = !has_arrows(*u) ? Colour(170, 0, 0, 255)
                        : aim_target    ? Colour(0, 255, 0, 255)
                                        : Colour(255, 255, 0, 255);
  if (icon) {
    screen_2d.draw_texture(int16_t(screen_width() / 2 - ICON_HALF), int16_t(screen_height() / 2 - ICON_HALF),
                           ICON_LAYER, icon, colour, 2, 0, 0);
    texture_array.release(icon);
  }
  const uint32_t now = frame_clock.game_ms;
  // Moves on by one step a draw at most, however long the gap; step 12 goes back to 1.
  if (aim_icon_time + ICON_FRAME_MS < now) {
    aim_icon_frame = uint8_t(frame % ICON_FRAMES + 1);
    aim_icon_time = now;
  }
}
