/*
 * Turns a unit into a fixed-length saved image and back, and holds the accessors through which its
 * position, facing, stats and condition are read and changed. write_image and read_image walk the
 * same fields in the same order through ImageWriter and ImageReader, so a change to one must be
 * made in the other and in the layout. Owned objects and the world appear in the image only as
 * presence flags, which read_image hands back in ImageLinks; read_world needs the world flag
 * afterwards. Stats are stored as bases and pass through with_bonus when read, and the hit and
 * energy point setters clamp to those results.
 */
#include "units/unit.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <string>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "game/save_stream.h"
#include "game/unit_image.h"
#include "items/unit_equipment.h"
#include "models/actor.h"
#include "physics/physis_sys.h"
#include "units/troop.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "world/weapon_trail.h"
#include "world/world.h"
#include "world/world_array.h"

namespace {

namespace img = unit_image;

// Action codes of the animation groups that the accessors use.
constexpr int16_t ACTION_H_DROP = 78;
constexpr int16_t ACTION_H_MNT_L = 79;
constexpr int16_t ACTION_H_DMNT_R = 82;  // 79 to 82 mount and dismount on either side

// Writes the image in order; each field must begin where the layout places it.
class ImageWriter {
 public:
  // The image may be appended to a buffer that already holds data; base_ keeps the starting length
  // so that offsets count from the image's own first byte.
  explicit ImageWriter(std::vector<uint8_t>& out) : w_(out), base_(out.size()) {}

  // In each of these the comma operator runs at() before the write, so the position is checked
  // while it still stands at the start of the field.
  void u8(img::Field f, uint32_t v) { at(f, 1), w_.u8(v); }
  void i8(img::Field f, int32_t v) { at(f, 1), w_.i8(v); }
  void i16(img::Field f, int32_t v) { at(f, 2), w_.i16(v); }
  void i32(img::Field f, int32_t v) { at(f, 4), w_.i32(v); }
  void u32(img::Field f, uint32_t v) { at(f, 4), w_.u32(v); }
  void f32(img::Field f, float v) { at(f, 4), w_.f32(v); }
  void vec(img::Field f, const D3DVECTOR& v) {
    at(f, 12);
    w_.f32(v.x), w_.f32(v.y), w_.f32(v.z);
  }
  // A text cut to leave room for its terminator, padded with NULs.
  void text(img::Field f, const std::string& s) {
    at(f, f.size);
    // find gives npos when the text has no NUL, and min then picks f.size - 1. In a field of 16
    // bytes a text of 20 characters is cut to 15, and one with a NUL inside ends there.
    w_.fixed_string(s.substr(0, std::min<size_t>(s.find('\0'), f.size - 1)), f.size);
  }
  void bytes(img::Field f, const uint8_t* p) { at(f, f.size), w_.bytes(p, f.size); }
  void zeros(img::Field f) { at(f, f.size), w_.zeros(f.size); }
  void presence(img::Field f, bool set) { u32(f, set ? img::PRESENT : 0); }
  // The widths add up to 25 bytes: 4 for the code, 1 for the priority and 4 for each of the other
  // five. Nothing pads them, so ImageReader::task must take them in the same order and widths.
  void task(img::Field f, const UnitTask& t) {
    at(f, img::TASK_SIZE);
    w_.i32(t.code), w_.i8(t.priority), w_.i32(t.param1), w_.i32(t.param2), w_.i32(t.param3);
    w_.u32(t.expiry), w_.i32(t.state);
  }
  size_t written() const { return w_.pos() - base_; }
  bytes::Writer& raw() { return w_; }

 private:
  // Checks that the writer stands where the layout puts the field and that the field has the width
  // being written. With NDEBUG defined the assert vanishes, so a wrong order would shift
  // everything after it without a word; the arguments are then unused, hence the attributes.
  void at([[maybe_unused]] img::Field f, [[maybe_unused]] uint32_t size) {
    assert(w_.pos() - base_ == f.at && f.size == size);
  }
  bytes::Writer w_;
  size_t base_;
};

// Reads the image in order, the counterpart of ImageWriter.
class ImageReader {
 public:
  // The reader takes img::SIZE bytes for granted, so the length of the data must be checked before
  // one is made, as read_image does.
  explicit ImageReader(const uint8_t* image) : r_(image, img::SIZE) {}

  uint8_t u8(img::Field f) { return at(f, 1), r_.u8(); }
  int8_t i8(img::Field f) { return at(f, 1), r_.i8(); }
  int16_t i16(img::Field f) { return at(f, 2), r_.i16(); }
  int32_t i32(img::Field f) { return at(f, 4), r_.i32(); }
  uint32_t u32(img::Field f) { return at(f, 4), r_.u32(); }
  float f32(img::Field f) { return at(f, 4), r_.f32(); }
  D3DVECTOR vec(img::Field f) {
    at(f, 12);
    D3DVECTOR v;
    v.x = r_.f32(), v.y = r_.f32(), v.z = r_.f32();
    return v;
  }
  std::string text(img::Field f) {
    at(f, f.size);
    std::string s = r_.fixed_string(f.size);
    // A field without a terminator could give a full-length text; cutting it to f.size - 1 keeps
    // to the length that ImageWriter::text can write back whole.
    if (s.size() > f.size - 1) s.resize(f.size - 1);
    return s;
  }
  void bytes(img::Field f, uint8_t* out) { at(f, f.size), r_.bytes(out, f.size); }
  void skip(img::Field f) { at(f, f.size), r_.skip(f.size); }
  // Any nonzero value counts as present, not just img::PRESENT.
  bool presence(img::Field f) { return u32(f) != 0; }
  UnitTask task(img::Field f) {
    at(f, img::TASK_SIZE);
    UnitTask t;
    t.code = r_.i32(), t.priority = r_.i8(), t.param1 = r_.i32(), t.param2 = r_.i32(), t.param3 = r_.i32();
    t.expiry = r_.u32(), t.state = r_.i32();
    return t;
  }
  bytes::Reader& raw() { return r_; }

 private:
  void at([[maybe_unused]] img::Field f, [[maybe_unused]] uint32_t size) {
    assert(r_.pos() == f.at && f.size == size);
  }
  bytes::Reader r_;
};

}  // namespace

Unit::Unit() = default;
Unit::~Unit() {
  deinit();
}

// Reports where the unit's body has gone; set_position takes the same three steps itself when
// there is no body. The position is stored first, so the sector update runs with the new place
// already set.
void Unit::body_moved(const D3DVECTOR& at) {
  position = at;
  ++unit_array.moves;
  update_sector();
}

// ---- the saved image -----------------------------------------------------------------------------

void Unit::write_image(std::vector<uint8_t>& out) const {
  // Appends one image to out and leaves the unit unchanged. The order of the statements is the
  // file format: a line moved or left out puts the fields after it at the wrong offsets.
  ImageWriter w(out);
  w.i16(img::RECNO, recno);
  w.i16(img::NATION_RECNO, nation_recno);
  w.i16(img::PLACE_RECNO, place_recno);
  w.i16(img::PLACE_SLOT, place_slot);
  w.i16(img::TERRITORY_RECNO, territory_recno);
  w.i32(img::ANIM_ENTRY, anim_entry);
  w.vec(img::POSITION, position);
  w.f32(img::FACING, facing);
  w.f32(img::MOVE_ANGLE, move_angle);
  w.i32(img::UPDATE_TIER, update_tier);
  w.i32(img::TIER_RESERVED, tier_reserved);
  w.u32(img::LAST_PROCESS_TIME, last_process_time);
  w.u8(img::CAN_PROCESS_IN_CUT_SCENE, can_process_in_cut_scene);
  w.u8(img::CONTROL_FLAG, control_flag);
  w.u8(img::HIDE_IN_COMMAND_INTERFACE, hide_in_command_interface);
  w.i16(img::TEAM_ID, team_id);
  // A presence flag says only that the object exists; its contents are not in the image.
  // read_image returns the flag in ImageLinks for the caller to act on.
  w.presence(img::TROOP, troop != nullptr);
  w.i16(img::LEADER_RECNO, leader_recno);
  w.i16(img::TROOP_RELEASED, troop_released);
  w.i16(img::UNIT_TYPE, unit_type);
  w.text(img::NAME, name);
  w.text(img::SHORT_NAME, short_name);
  w.text(img::EXTRA_TEXT, extra_text);
  w.i16(img::AI_CONTROLLED, ai_controlled);
  w.i32(img::RANK, rank);
  w.i16(img::UNIT_VALUE, unit_value);
  w.i16(img::RACE, race);
  w.i32(img::INVINCIBLE, invincible);
  w.i32(img::SAVED_EXTRA_LIVES, saved_extra_lives);
  w.i32(img::RETREAT, retreat);
  w.u32(img::HP_REGEN_TIME, hp_regen_time);
  w.i32(img::INITIAL_EXTRA_LIVES, initial_extra_lives);
  w.i32(img::EXTRA_LIVES, extra_lives);
  w.i16(img::LEVEL, level);
  w.i32(img::EXPERIENCE, experience);
  w.i16(img::SKILL_POINTS, skill_points);
  w.i16(img::ATTRIBUTE_POINTS, attribute_points);
  w.i16(img::LEVEL_EXTRA, level_extra);
  w.u8(img::LEVEL_UP_SHOWN, level_up_shown);
  w.u32(img::LEVEL_UP_TIME, level_up_time);
  w.i32(img::HIT_POINT, hit_point);
  w.i32(img::CRITICAL_MARK, critical_mark);
  w.i32(img::MAX_HIT_POINT_BASE, max_hit_point_base);
  w.i32(img::UNIT_PARAM_5, unit_param_5);
  w.i32(img::ENERGY_POINT, energy_point);
  w.i32(img::MAX_ENERGY_POINT_BASE, max_energy_point_base);
  w.i32(img::UNIT_PARAM_6, unit_param_6);
  w.u32(img::EP_REGEN_TIME, ep_regen_time);
  w.i16(img::STRENGTH_BASE, strength_base);
  w.i16(img::DEXTERITY_BASE, dexterity_base);
  w.i16(img::DEFENSE_BASE, defense_base);
  w.i16(img::LEADERSHIP_BASE, leadership_base);
  w.i16(img::ARMOUR, armour);
  w.i16(img::ARMOUR_ITEM, armour_item);
  w.i16(img::UNIT_PARAM_1, unit_param_1);
  w.i16(img::MORALE, morale);
  w.i16(img::UNIT_PARAM_3, unit_param_3);
  w.i32(img::UNIT_MODE, unit_mode);
  w.i32(img::ATTACK_BEHAVIOUR, attack_behaviour);
  {
    std::vector<uint8_t> block;
    // The abilities go into a block of their own, filled with zeros to the field's size, because
    // bytes() copies f.size bytes and would run past a shorter block. The values must fit the
    // field, or the unsigned subtraction would wrap to a huge count.
    bytes::Writer b(block);
    for (int32_t v : abilities) b.i32(v);
    b.zeros(img::ABILITIES.size - block.size());
    w.bytes(img::ABILITIES, block.data());
  }
  w.presence(img::UPGRADES, upgrades.count() > 0);
  w.i16(img::MEDAL_COUNT, medal_count);
  w.i16(img::KILL_COUNT, kill_count);
  w.i16(img::KILL_COUNT_B, kill_count_b);
  w.u8(img::CRITICAL_READY, critical_ready);
  w.i16(img::CRITICAL_COUNT_A, critical_count_a);
  w.i16(img::CRITICAL_COUNT_B, critical_count_b);
  w.i16(img::PROFILE_VALUE_A, profile_value_a);
  w.i16(img::PROFILE_VALUE_B, profile_value_b);
  w.i16(img::RIGHT_HAND_ITEM, right_hand_item);
  w.i16(img::LEFT_HAND_ITEM, left_hand_item);
  w.presence(img::EQUIPMENT, equipment != nullptr);
  w.i16(img::DROP_ITEM, drop_item);
  w.i32(img::DROP_ITEM_LEVEL, drop_item_level);
  w.i16(img::BALANCE, balance);
  w.u32(img::BALANCE_REGEN_TIME, balance_regen_time);
  w.i32(img::FALLEN_TIME, fallen_time);
  w.zeros(img::RESERVED_469);
  w.i32(img::INVINCIBILITY_TIME, invincibility_time);
  w.u8(img::GUARD_HIT, guard_hit);
  w.i32(img::HORSE_RECNO, horse_recno);
  w.i32(img::RIDER_RECNO, rider_recno);
  w.u8(img::MOUNT_STATE_A, mount_state_a);
  w.u8(img::MOUNT_STATE_B, mount_state_b);
  w.u8(img::MOUNT_STATE_C, mount_state_c);
  w.u32(img::MOUNT_TIME, mount_time);
  w.u32(img::RIDE_VALUE, ride_value);
  w.i32(img::CART_RECNO, cart_recno);
  w.i32(img::CART_RIDER_RECNO, cart_rider_recno);
  w.i32(img::LADDER_ITEM, ladder_item);
  w.u8(img::LADDER_STATE, ladder_state);
  w.u8(img::RESHAPE_PENDING, reshape_pending);
  {
    // The two floats share one 8-byte field, the second at offset 4, so they are packed by hand;
    // f32() expects a field of 4 bytes.
    uint8_t pair[8];
    bytes::put_f32(pair, ladder_reserved[0]);
    bytes::put_f32(pair + 4, ladder_reserved[1]);
    w.bytes(img::LADDER_RESERVED, pair);
  }
  w.f32(img::CLIMB_RESERVED, climb_reserved);
  w.u32(img::CLIMB_EXIT_TIME, climb_exit_time);
  w.i16(img::JUMP_FLAG, jump_flag);
  w.i16(img::ACTION, action);
  w.i16(img::HELD_ACTION, held_action);
  w.i16(img::PREV_ACTION, prev_action);
  w.i16(img::STANCE, stance);
  w.i16(img::MOOD, mood);
  w.u32(img::ANIM_START_TIME, anim_start_time);
  w.i32(img::ANIM_LOOP, anim_loop);
  w.bytes(img::COMBO_LETTERS, combo_letters);
  w.bytes(img::IDLE_LETTERS, idle_letters);
  w.i8(img::COMBO_COUNT, combo_count);
  w.i8(img::IDLE_LETTER_COUNT, idle_letter_count);
  w.i16(img::COMBO_STEP, combo_step);
  w.i32(img::COMBO_TIME_1, combo_time_1);
  w.i32(img::COMBO_TIME_2, combo_time_2);
  w.u32(img::COMBO_WINDOW, combo_window);
  w.i32(img::GRAVITY_LEVEL, gravity_level);
  // read_image checks this value as the number of events, so it must lie between 0 and EVENT_COUNT
  // or the image is refused on loading.
  w.i16(img::THINK_NOW, think_now);
  {
    std::vector<uint8_t> list;
    bytes::Writer b(list);
    // Each event takes 8 bytes, a 4-byte kind and two 2-byte values. The whole array is written,
    // whatever the count says, because bytes() copies the full field from this list.
    for (const UnitEvent& e : events) b.i32(e.kind), b.i16(e.value_a), b.i16(e.value_b);
    w.bytes(img::EVENTS, list.data());
  }
  w.u32(img::AI_BLOCK, 0);
  w.u32(img::AI_THINK_TIME, ai_think_time);
  w.presence(img::ACTION_QUEUE, action_queue != nullptr);
  w.task(img::TASK, task);
  w.task(img::TASK_B, task_b);
  w.i16(img::TARGET_RECNO, target_recno);
  w.i16(img::SEARCH_ITEM, search_item);
  w.i16(img::AIM_UNIT, aim_unit);
  w.i16(img::AIM_ITEM, aim_item);
  w.i16(img::ACCURACY, accuracy);
  w.u8(img::PRISONER, prisoner);
  w.u8(img::TIED, tied);
  w.i16(img::INTERACT_UNIT, interact_unit);
  w.i16(img::INTERACT_ITEM, interact_item);
  w.i16(img::INTERACT_STAGE, interact_stage);
  w.i16(img::CAN_INTERACT, can_interact);
  w.i16(img::CAN_BRIBE, can_bribe);
  w.u8(img::IN_SCENE, in_scene);
  w.u8(img::SCENE_BUSY, scene_busy);
  w.zeros(img::RESERVED_751);
  // The display and physics links are run-time only.
  w.u32(img::ANIM_GROUP, 0);
  w.u32(img::ACTOR, 0);
  w.u32(img::ALT_ACTOR, 0);
  w.u32(img::ALT_MODEL, 0);
  w.u32(img::ALT_ANIM, 0);
  // A saved value among links that are written as zero: the layout decides its place, and
  // read_image takes it back while skipping its neighbours.
  w.i32(img::MODEL_OPTION, model_option);
  w.u32(img::OWN_ACTOR, 0);
  w.u32(img::OWN_MODEL, 0);
  w.u32(img::OWN_ANIM_GROUP, 0);
  w.u32(img::RESERVED_789, 0);
  w.u32(img::ATTACH_ACTOR, 0);
  w.u32(img::STATUS_BAR, 0);
  w.u32(img::EFFECT_ACTOR, 0);
  w.u32(img::SELECTION_CIRCLE, 0);
  w.i32(img::AMMO_TYPE, ammo_type);
  w.u32(img::RIGHT_TRAIL, 0);
  w.u32(img::LEFT_TRAIL, 0);
  // The world follows the saved form by its record number.
  w.presence(img::WORLD, world != nullptr);
  w.u32(img::WORLD_SCENE, 0);
  w.u32(img::NEXT_IN_SCENE, 0);
  w.u32(img::PREV_IN_SCENE, 0);
  w.u32(img::SCENE_SECTOR, 0);
  w.u32(img::RESERVED_841, 0);
  w.u32(img::RESERVED_845, 0);
  w.u32(img::AIRBORNE_TIME, airborne_time);
  w.u8(img::AIRBORNE, airborne);
  w.u8(img::ACTION_IS_NEW, action_is_new);
  w.u8(img::HOLD_FLAG, hold_flag);
  w.u8(img::PRISONER_CAN_BE_ATTACKED, prisoner_can_be_attacked);
  w.vec(img::HOLD_POINT, hold_point);
  w.vec(img::AIM_POINT, aim_point);
  w.i16(img::AIM_STATE, aim_state);
  w.u8(img::ACTION_MARK, action_mark);
  w.i32(img::GETTING_WEAPON, getting_weapon);
  // The crew tables follow the saved form by the type's crew count, whatever these say.
  w.u32(img::CREW, 0);
  w.u32(img::CREW_B, 0);
  w.i32(img::CREW_POSITION, crew_position);
  w.i32(img::MANNED_ENGINE, manned_engine);
  w.i32(img::ENGINE_SLOT, engine_slot);
  w.i16(img::HAS_CREW, has_crew);
  w.i16(img::RESHAPE_WAIT, reshape_wait);
  w.i32(img::WATER_REGION, water_region);
  w.vec(img::SPLASH_POINT, splash_point);
  w.u32(img::SURFACE_VALUE, surface_value);
  w.u32(img::SURFACE_EFFECT_TIME, surface_effect_time);
  w.u32(img::WATER_EFFECT_TIME, water_effect_time);
  w.u32(img::SURFACE_VALUE_B, surface_value_b);
  w.u32(img::SURFACE_VALUE_C, surface_value_c);
  w.i32(img::TOWER_WALL, tower_wall);
  w.i32(img::DIRECT_MOVE, direct_move);
  w.u32(img::UPGRADE_TIME, upgrade_time);
  w.u8(img::CAN_BE_RIDDEN, can_be_ridden);
  w.i32(img::VISION_RANGE, vision_range);
  w.i32(img::MODEL_VARIANT, model_variant);
  w.i32(img::TRACK_RECNO, track_recno);
  w.vec(img::MOVE_TARGET, move_target);
  w.vec(img::APPROACH_POINT, approach_point);
  w.u8(img::INIT_FLAG, init_flag);
  w.i32(img::WAYPOINT_INDEX, waypoint_index);
  w.i32(img::PATH_VALUE, path_value);
  w.i32(img::WANDER_MODE, wander_mode);
  w.i32(img::WANDER, wander);
  w.i32(img::WAIT_COUNT, wait_count);
  w.i32(img::WAIT_LIMIT, wait_limit);
  w.i32(img::RESHAPE_DELAY, reshape_delay);
  w.i32(img::STUCK_COUNT, stuck_count);
  w.u32(img::STUCK_SINCE, stuck_since);
  w.f32(img::WANDER_HEADING, wander_heading);
  w.f32(img::PATH_LENGTH, path_length);
  w.vec(img::FORMATION_POINT, formation_point);
  w.f32(img::FORMATION_A, formation_a);
  w.f32(img::FORMATION_B, formation_b);
  w.f32(img::FORMATION_C, formation_c);
  w.zeros(img::RESERVED_1066);
  w.i32(img::CIRCLE_MODEL, circle_model);
  // Catches a field left out at the very end, which at() cannot notice because no later field
  // follows.
  assert(w.written() == img::SIZE);
}

// Builds the image in memory first so that it goes out as one record, and passes on the result of
// record. The world's number is not part of it; write_world writes that.
int Unit::write_image(SaveWriter& w) const {
  std::vector<uint8_t> image;
  image.reserve(img::SIZE);
  write_image(image);
  return w.record(image);
}

// Fills the unit from one image. On a wrong length or an impossible count it returns false with
// the unit and links untouched, and gives the reason through error; both pointers may be null.
// Owned objects are not created here, only reported in links.
bool Unit::read_image(std::span<const uint8_t> data, ImageLinks* links, std::string* error) {
  // The length is tested first because neither the view nor ImageReader is told how long the data
  // really is.
  if (data.size() != img::SIZE) {
    if (error) *error = "a unit image of " + std::to_string(data.size()) + " bytes is not 1074 bytes long";
    return false;
  }
  const uint8_t* image = data.data();
  // The counts that index the unit's lists are checked before anything changes.
  const img::View view(image);
  const int16_t events_in = view.i16(img::THINK_NOW);
  // The count is stored in one byte and turned back into a signed value: 255 becomes -1, which is
  // accepted for the combo letters, while 7 is refused.
  const int8_t combo_in = static_cast<int8_t>(view.u8(img::COMBO_COUNT));
  const int8_t idle_in = static_cast<int8_t>(view.u8(img::IDLE_LETTER_COUNT));
  std::string reason;
  // The messages spell out the limits 10 and 6 as text, so they must change together with
  // EVENT_COUNT and LETTER_COUNT.
  if (events_in < 0 || events_in > EVENT_COUNT)
    reason = "its event count " + std::to_string(events_in) + " is outside 0 to 10";
  else if (combo_in < -1 || combo_in > LETTER_COUNT)
    reason = "its combo letter count " + std::to_string(combo_in) + " is outside -1 to 6";
  else if (idle_in < 0 || idle_in > LETTER_COUNT)
    reason = "its idle letter count " + std::to_string(idle_in) + " is outside 0 to 6";
  if (!reason.empty()) {
    if (error) *error = "a unit image is damaged: " + reason;
    return false;
  }

  ImageReader r(image);
  ImageLinks found;
  recno = r.i16(img::RECNO);
  nation_recno = r.i16(img::NATION_RECNO);
  place_recno = r.i16(img::PLACE_RECNO);
  place_slot = r.i16(img::PLACE_SLOT);
  territory_recno = r.i16(img::TERRITORY_RECNO);
  anim_entry = r.i32(img::ANIM_ENTRY);
  position = r.vec(img::POSITION);
  // The position is assigned directly, so the move counter is raised here as body_moved does;
  // update_sector is not called in this method.
  ++unit_array.moves;
  facing = r.f32(img::FACING);
  move_angle = r.f32(img::MOVE_ANGLE);
  update_tier = r.i32(img::UPDATE_TIER);
  tier_reserved = r.i32(img::TIER_RESERVED);
  last_process_time = r.u32(img::LAST_PROCESS_TIME);
  can_process_in_cut_scene = r.u8(img::CAN_PROCESS_IN_CUT_SCENE);
  control_flag = r.u8(img::CONTROL_FLAG);
  hide_in_command_interface = r.u8(img::HIDE_IN_COMMAND_INTERFACE);
  team_id = r.i16(img::TEAM_ID);
  found.troop = r.presence(img::TROOP);
  leader_recno = r.i16(img::LEADER_RECNO);
  troop_released = r.i16(img::TROOP_RELEASED);
  unit_type = r.i16(img::UNIT_TYPE);
  name = r.text(img::NAME);
  short_name = r.text(img::SHORT_NAME);
  extra_text = r.text(img::EXTRA_TEXT);
  ai_controlled = r.i16(img::AI_CONTROLLED);
  rank = r.i32(img::RANK);
  unit_value = r.i16(img::UNIT_VALUE);
  race = r.i16(img::RACE);
  invincible = r.i32(img::INVINCIBLE);
  saved_extra_lives = r.i32(img::SAVED_EXTRA_LIVES);
  retreat = r.i32(img::RETREAT);
  hp_regen_time = r.u32(img::HP_REGEN_TIME);
  initial_extra_lives = r.i32(img::INITIAL_EXTRA_LIVES);
  extra_lives = r.i32(img::EXTRA_LIVES);
  level = r.i16(img::LEVEL);
  experience = r.i32(img::EXPERIENCE);
  skill_points = r.i16(img::SKILL_POINTS);
  attribute_points = r.i16(img::ATTRIBUTE_POINTS);
  level_extra = r.i16(img::LEVEL_EXTRA);
  level_up_shown = r.u8(img::LEVEL_UP_SHOWN);
  level_up_time = r.u32(img::LEVEL_UP_TIME);
  hit_point = r.i32(img::HIT_POINT);
  critical_mark = r.i32(img::CRITICAL_MARK);
  max_hit_point_base = r.i32(img::MAX_HIT_POINT_BASE);
  unit_param_5 = r.i32(img::UNIT_PARAM_5);
  energy_point = r.i32(img::ENERGY_POINT);
  max_energy_point_base = r.i32(img::MAX_ENERGY_POINT_BASE);
  unit_param_6 = r.i32(img::UNIT_PARAM_6);
  ep_regen_time = r.u32(img::EP_REGEN_TIME);
  strength_base = r.i16(img::STRENGTH_BASE);
  dexterity_base = r.i16(img::DEXTERITY_BASE);
  defense_base = r.i16(img::DEFENSE_BASE);
  leadership_base = r.i16(img::LEADERSHIP_BASE);
  armour = r.i16(img::ARMOUR);
  armour_item = r.i16(img::ARMOUR_ITEM);
  unit_param_1 = r.i16(img::UNIT_PARAM_1);
  morale = r.i16(img::MORALE);
  unit_param_3 = r.i16(img::UNIT_PARAM_3);
  unit_mode = r.i32(img::UNIT_MODE);
  attack_behaviour = r.i32(img::ATTACK_BEHAVIOUR);
  {
    uint8_t block[img::ABILITIES.size];
    r.bytes(img::ABILITIES, block);
    // Takes ABILITY_COUNT values of 4 bytes each, so value 3 comes from byte 12. Filling after the
    // last value is ignored.
    for (uint32_t i = 0; i < img::ABILITY_COUNT; ++i) abilities[i] = bytes::get_i32(block + 4 * i);
  }
  found.upgrades = r.presence(img::UPGRADES);
  medal_count = r.i16(img::MEDAL_COUNT);
  kill_count = r.i16(img::KILL_COUNT);
  kill_count_b = r.i16(img::KILL_COUNT_B);
  critical_ready = r.u8(img::CRITICAL_READY);
  critical_count_a = r.i16(img::CRITICAL_COUNT_A);
  critical_count_b = r.i16(img::CRITICAL_COUNT_B);
  profile_value_a = r.i16(img::PROFILE_VALUE_A);
  profile_value_b = r.i16(img::PROFILE_VALUE_B);
  right_hand_item = r.i16(img::RIGHT_HAND_ITEM);
  left_hand_item = r.i16(img::LEFT_HAND_ITEM);
  found.equipment = r.presence(img::EQUIPMENT);
  drop_item = r.i16(img::DROP_ITEM);
  drop_item_level = r.i32(img::DROP_ITEM_LEVEL);
  balance = r.i16(img::BALANCE);
  balance_regen_time = r.u32(img::BALANCE_REGEN_TIME);
  fallen_time = r.i32(img::FALLEN_TIME);
  r.skip(img::RESERVED_469);
  invincibility_time = r.i32(img::INVINCIBILITY_TIME);
  guard_hit = r.u8(img::GUARD_HIT);
  horse_recno = r.i32(img::HORSE_RECNO);
  rider_recno = r.i32(img::RIDER_RECNO);
  mount_state_a = r.u8(img::MOUNT_STATE_A);
  mount_state_b = r.u8(img::MOUNT_STATE_B);
  mount_state_c = r.u8(img::MOUNT_STATE_C);
  mount_time = r.u32(img::MOUNT_TIME);
  ride_value = r.u32(img::RIDE_VALUE);
  cart_recno = r.i32(img::CART_RECNO);
  cart_rider_recno = r.i32(img::CART_RIDER_RECNO);
  ladder_item = r.i32(img::LADDER_ITEM);
  ladder_state = r.u8(img::LADDER_STATE);
  reshape_pending = r.u8(img::RESHAPE_PENDING);
  {
    uint8_t pair[8];
    r.bytes(img::LADDER_RESERVED, pair);
    ladder_reserved[0] = bytes::get_f32(pair);
    ladder_reserved[1] = bytes::get_f32(pair + 4);
  }
  climb_reserved = r.f32(img::CLIMB_RESERVED);
  climb_exit_time = r.u32(img::CLIMB_EXIT_TIME);
  jump_flag = r.i16(img::JUMP_FLAG);
  action = r.i16(img::ACTION);
  held_action = r.i16(img::HELD_ACTION);
  prev_action = r.i16(img::PREV_ACTION);
  stance = r.i16(img::STANCE);
  mood = r.i16(img::MOOD);
  anim_start_time = r.u32(img::ANIM_START_TIME);
  anim_loop = r.i32(img::ANIM_LOOP);
  r.bytes(img::COMBO_LETTERS, combo_letters);
  r.bytes(img::IDLE_LETTERS, idle_letters);
  combo_count = r.i8(img::COMBO_COUNT);
  idle_letter_count = r.i8(img::IDLE_LETTER_COUNT);
  combo_step = r.i16(img::COMBO_STEP);
  combo_time_1 = r.i32(img::COMBO_TIME_1);
  combo_time_2 = r.i32(img::COMBO_TIME_2);
  combo_window = r.u32(img::COMBO_WINDOW);
  gravity_level = r.i32(img::GRAVITY_LEVEL);
  think_now = r.i16(img::THINK_NOW);
  {
    uint8_t list[img::EVENTS.size];
    r.bytes(img::EVENTS, list);
    for (uint32_t i = 0; i < img::EVENT_COUNT; ++i) {
      // Entry i begins at byte 8 * i: for i = 3 the kind is at 24, value_a at 28 and value_b at
      // 30, matching the widths used in write_image.
      events[i].kind = bytes::get_i32(list + 8 * i);
      events[i].value_a = bytes::get_i16(list + 8 * i + 4);
      events[i].value_b = bytes::get_i16(list + 8 * i + 6);
    }
  }
  r.skip(img::AI_BLOCK);
  ai_think_time = r.u32(img::AI_THINK_TIME);
  found.action_queue = r.presence(img::ACTION_QUEUE);
  task = r.task(img::TASK);
  task_b = r.task(img::TASK_B);
  target_recno = r.i16(img::TARGET_RECNO);
  search_item = r.i16(img::SEARCH_ITEM);
  aim_unit = r.i16(img::AIM_UNIT);
  aim_item = r.i16(img::AIM_ITEM);
  accuracy = r.i16(img::ACCURACY);
  prisoner = r.u8(img::PRISONER);
  tied = r.u8(img::TIED);
  interact_unit = r.i16(img::INTERACT_UNIT);
  interact_item = r.i16(img::INTERACT_ITEM);
  interact_stage = r.i16(img::INTERACT_STAGE);
  can_interact = r.i16(img::CAN_INTERACT);
  can_bribe = r.i16(img::CAN_BRIBE);
  in_scene = r.u8(img::IN_SCENE);
  scene_busy = r.u8(img::SCENE_BUSY);
  r.skip(img::RESERVED_751);
  // Skipping leaves the unit's own run-time links as they were before the call; write_image puts
  // zeros in these places.
  r.skip(img::ANIM_GROUP);
  r.skip(img::ACTOR);
  r.skip(img::ALT_ACTOR);
  r.skip(img::ALT_MODEL);
  r.skip(img::ALT_ANIM);
  model_option = r.i32(img::MODEL_OPTION);
  r.skip(img::OWN_ACTOR);
  r.skip(img::OWN_MODEL);
  r.skip(img::OWN_ANIM_GROUP);
  r.skip(img::RESERVED_789);
  r.skip(img::ATTACH_ACTOR);
  r.skip(img::STATUS_BAR);
  r.skip(img::EFFECT_ACTOR);
  r.skip(img::SELECTION_CIRCLE);
  ammo_type = r.i32(img::AMMO_TYPE);
  r.skip(img::RIGHT_TRAIL);
  r.skip(img::LEFT_TRAIL);
  found.world = r.presence(img::WORLD);
  r.skip(img::WORLD_SCENE);
  r.skip(img::NEXT_IN_SCENE);
  r.skip(img::PREV_IN_SCENE);
  r.skip(img::SCENE_SECTOR);
  r.skip(img::RESERVED_841);
  r.skip(img::RESERVED_845);
  airborne_time = r.u32(img::AIRBORNE_TIME);
  airborne = r.u8(img::AIRBORNE);
  action_is_new = r.u8(img::ACTION_IS_NEW);
  hold_flag = r.u8(img::HOLD_FLAG);
  prisoner_can_be_attacked = r.u8(img::PRISONER_CAN_BE_ATTACKED);
  hold_point = r.vec(img::HOLD_POINT);
  aim_point = r.vec(img::AIM_POINT);
  aim_state = r.i16(img::AIM_STATE);
  action_mark = r.u8(img::ACTION_MARK);
  getting_weapon = r.i32(img::GETTING_WEAPON);
  r.skip(img::CREW);
  r.skip(img::CREW_B);
  crew_position = r.i32(img::CREW_POSITION);
  manned_engine = r.i32(img::MANNED_ENGINE);
  engine_slot = r.i32(img::ENGINE_SLOT);
  has_crew = r.i16(img::HAS_CREW);
  reshape_wait = r.i16(img::RESHAPE_WAIT);
  water_region = r.i32(img::WATER_REGION);
  splash_point = r.vec(img::SPLASH_POINT);
  surface_value = r.u32(img::SURFACE_VALUE);
  surface_effect_time = r.u32(img::SURFACE_EFFECT_TIME);
  water_effect_time = r.u32(img::WATER_EFFECT_TIME);
  surface_value_b = r.u32(img::SURFACE_VALUE_B);
  surface_value_c = r.u32(img::SURFACE_VALUE_C);
  tower_wall = r.i32(img::TOWER_WALL);
  direct_move = r.i32(img::DIRECT_MOVE);
  upgrade_time = r.u32(img::UPGRADE_TIME);
  can_be_ridden = r.u8(img::CAN_BE_RIDDEN);
  vision_range = r.i32(img::VISION_RANGE);
  model_variant = r.i32(img::MODEL_VARIANT);
  track_recno = r.i32(img::TRACK_RECNO);
  move_target = r.vec(img::MOVE_TARGET);
  approach_point = r.vec(img::APPROACH_POINT);
  init_flag = r.u8(img::INIT_FLAG);
  waypoint_index = r.i32(img::WAYPOINT_INDEX);
  path_value = r.i32(img::PATH_VALUE);
  wander_mode = r.i32(img::WANDER_MODE);
  wander = r.i32(img::WANDER);
  wait_count = r.i32(img::WAIT_COUNT);
  wait_limit = r.i32(img::WAIT_LIMIT);
  reshape_delay = r.i32(img::RESHAPE_DELAY);
  stuck_count = r.i32(img::STUCK_COUNT);
  stuck_since = r.u32(img::STUCK_SINCE);
  wander_heading = r.f32(img::WANDER_HEADING);
  path_length = r.f32(img::PATH_LENGTH);
  formation_point = r.vec(img::FORMATION_POINT);
  formation_a = r.f32(img::FORMATION_A);
  formation_b = r.f32(img::FORMATION_B);
  formation_c = r.f32(img::FORMATION_C);
  r.skip(img::RESERVED_1066);
  circle_model = r.i32(img::CIRCLE_MODEL);
  // The whole image must have been used up: a field missing from the end of the reading above
  // would leave bytes over.
  assert(r.raw().ok() && r.raw().left() == 0);
  if (links) *links = found;
  return true;
}

// Asks for one record of img::SIZE bytes and passes it to the other read_image. Returns 0 when the
// record cannot be read, the result of fail when the image is refused, and 1 on success.
int Unit::read_image(SaveReader& r, ImageLinks* links) {
  uint8_t image[img::SIZE];
  if (!r.record(image, img::SIZE)) return 0;
  std::string error;
  if (!read_image(std::span<const uint8_t>(image, img::SIZE), links, &error)) return r.fail(error);
  return 1;
}

// Writes the world's record number as 16 bits. Without a world it writes nothing and reports
// success, so the reader has to know from the image's WORLD flag whether a number follows.
int Unit::write_world(SaveWriter& w) const {
  return world ? w.raw_u16(static_cast<uint16_t>(world->recno)) : 1;
}

// present must be the world flag that read_image reported for this unit; a wrong one would take
// two bytes belonging to what follows, or leave two unread.
int Unit::read_world(SaveReader& r, bool present) {
  world = nullptr;
  if (!present) return 1;
  uint16_t number = 0;
  if (!r.raw_u16(&number)) return 0;
  // The number becomes a pointer at once, so the worlds must be in world_array before this runs.
  World* found = world_array[number];
  if (!found)
    return r.fail("a unit stands in world " + std::to_string(number) + ", which the game does not hold");
  world = found;
  return 1;
}

// ---- accessors -----------------------------------------------------------------------------------

void Unit::set_position(float x, float y, float z) {
  const D3DVECTOR to{x, y, z};
  // Without a body nothing reports the move, so the steps of body_moved are done here. With one,
  // this method does not set position itself, and a caller should read it back rather than assume
  // the new point.
  if (!actor) {
    position = to;
    ++unit_array.moves;
    update_sector();
    return;
  }
  // The body tells the unit where it went (body_moved).
  physis_sys.try_move(*actor, to);
}

// Turns the unit to an angle in radians and tells whether it did; on false, facing keeps its old
// value. The body's pitch and roll are passed on as they are, so only the heading is asked to
// change.
bool Unit::set_facing(float radians) {
  if (!actor) {
    facing = radians;
    return true;
  }
  // During the mount and dismount actions, 79 to 82, the horse is left alone and only the unit
  // itself turns.
  const bool mounting = action >= ACTION_H_MNT_L && action <= ACTION_H_DMNT_R;
  if (horse_recno && !mounting) {
    Unit* horse = unit_array[horse_recno];
    // The horse is asked first, and if it cannot turn the rider does not turn either. A horse that
    // is missing or has no body does not hold the rider back.
    if (horse && horse->actor &&
        !physis_sys.try_turn(*horse->actor, radians, horse->actor->pitch, horse->actor->roll))
      return false;
  }
  if (!physis_sys.try_turn(*actor, radians, actor->pitch, actor->roll)) return false;
  facing = radians;
  return true;
}

// A unit with a troop counts as its own leader. A member gets null when its leader is gone or
// dead, even though leader_recno still holds the number, so callers must test the result.
Unit* Unit::get_leader() {
  if (troop) return this;
  if (!leader_recno) return nullptr;
  Unit* leader = unit_array[leader_recno];
  return leader && !leader->is_dead() ? leader : nullptr;
}

// Worked out at each call from the base and the equipment held now; set_hit_point takes the result
// as its upper limit.
int32_t Unit::max_hit_point() const {
  return with_bonus(max_hit_point_base, UnitEquipment::MAX_HIT_POINT);
}

int32_t Unit::max_energy_point() const {
  return with_bonus(max_energy_point_base, UnitEquipment::MAX_ENERGY_POINT);
}

int32_t Unit::defense() const {
  return with_bonus(defense_base, UnitEquipment::DEFENSE);
}

int32_t Unit::strength() const {
  return with_bonus(strength_base, UnitEquipment::STRENGTH);
}

int32_t Unit::dexterity() const {
  return with_bonus(dexterity_base, UnitEquipment::DEXTERITY);
}

int32_t Unit::leadership() const {
  return with_bonus(leadership_base, UnitEquipment::LEADERSHIP);
}

// ItemValues reads through unit_ on each call and keeps no copies, so it shows the present values
// and must not outlive the unit.
int32_t Unit::ItemValues::hit_points() const {
  return unit_.hit_point;
}

int32_t Unit::ItemValues::max_hit_points() const {
  return unit_.max_hit_point();
}

int32_t Unit::ItemValues::energy_points() const {
  return unit_.energy_point;
}

int32_t Unit::ItemValues::max_energy_points() const {
  return unit_.max_energy_point();
}

// Gives the four stats with the equipment bonus already in them. A code outside these four gives
// 0, which cannot be told from a stat that is 0.
int32_t Unit::ItemValues::stat(int32_t effect_code) const {
  switch (effect_code) {
    case UnitEquipment::STRENGTH:
      return unit_.strength();
    case UnitEquipment::DEXTERITY:
      return unit_.dexterity();
    case UnitEquipment::DEFENSE:
      return unit_.defense();
    case UnitEquipment::LEADERSHIP:
      return unit_.leadership();
    default:
      return 0;
  }
}

int32_t Unit::ItemValues::troop_morale() const {
  return unit_.troop_morale();
}

// The sum is formed in 64 bits and clamped to the int32_t range, so it cannot wrap round:
// 2147483600 with a bonus of 100 gives 2147483647. The result may be negative, which is why the
// setters raise their limit to at least 0. Without equipment the base comes back as it is.
int32_t Unit::with_bonus(int32_t base, int32_t code) const {
  if (!equipment) return base;
  const int64_t sum = int64_t{base} + equipment->stat_bonus(code, recno);
  return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Stores the value between 0 and the maximum. At 0 a unit with extra lives spends one and is full
// again: with a maximum of 120 and 2 lives, a value of -30 leaves 1 life and 120 points. A caller
// that wants to know whether the unit is down must look at hit_point afterwards, not at the value
// it passed.
void Unit::set_hit_point(int32_t value) {
  const int32_t most = std::max(max_hit_point(), 0);
  hit_point = std::clamp(value, 0, most);
  // A negative count of lives (a damaged file, a script) uses none.
  if (hit_point == 0 && extra_lives > 0) {
    --extra_lives;
    hit_point = critical_mark = most;
  }
}

void Unit::set_energy_point(int32_t value) {
  energy_point = std::clamp(value, 0, std::max(max_energy_point(), 0));
}

// Keeps morale between 0 and 100. A rise, or any change in team 0, is stored as asked; a fall is
// decided by equipment when the unit has a living leader who carries some.
void Unit::set_morale(int32_t value) {
  const int16_t wanted = static_cast<int16_t>(std::clamp(value, 0, 100));
  if (wanted < morale && team_id != 0) {
    const Unit* leader = get_leader();
    if (leader && leader->equipment) {
      // The troop's items keep its morale; a unit without equipment of its own keeps it too.
      if (!equipment) return;
      const int32_t leader_recno_now = leader->recno;
      // The unit's own equipment is asked, but with the leader's number in place of the unit's.
      if (equipment->stat_bonus(UnitEquipment::MORALE_DROP, leader_recno_now) == 0) return;
      const int32_t base = equipment->stat_bonus(UnitEquipment::MORALE_BASE, leader_recno_now);
      // The requested value is not used on this path. At morale 60 with 40 asked for, a base of 50
      // leaves 60 in place and a base of 80 sets 80.
      if (base < morale) return;
      morale = static_cast<int16_t>(std::min(base, 100));
      return;
    }
  }
  morale = wanted;
}

// Stores balance between 0 and 100. At 0 the unit goes down, by the drop action when it has a
// horse and by play_knockdown otherwise. This happens on each call that ends at 0, even if balance
// was 0 before.
void Unit::set_balance(int32_t value) {
  balance = static_cast<int16_t>(std::clamp(value, 0, 100));
  if (balance != 0) return;
  if (horse_recno) {
    set_action(ACTION_H_DROP, 0, 1);
    start_animation(find_anim_entry(), frame_clock.game_ms, -1);
    action_is_new = 0;
  } else {
    play_knockdown();
  }
}
