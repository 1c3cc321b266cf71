// Armour, names, hit points, weapons and prisoners (ids 117-126, 311-314, 328, 358, 359, 399, 401,
// 407): a unit's worn armour, name and hit points, taking it out of the fight, its troop leader, the
// weapons in its hands, its animation mood, captivity, and a few display and vision values. Getters
// answer 0 for an absent unit; what a setter answers then is given per function.
#include <algorithm>
#include <string>

#include "engine3d/frame.h"
#include "engine3d/math3d.h"
#include "engine3d/scene_sector.h"
#include "items/item.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "script/script_families.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_state.h"

namespace {

constexpr int16_t BRIBED = 2;
constexpr int16_t GETTING_WEAPON_MOOD = 4;
// The name field holds 64 characters with its terminator.
constexpr size_t NAME_CHARS = 63;

Unit* unit_at(const ScriptCall& call, int n) {
  return unit_array[call.integer(n)];
}

// 1 also for an absent unit.
void set_unit_armor_id(ScriptCall& call) {
  if (Unit* u = unit_at(call, 0)) u->armour_item = int16_t(call.integer(1));
  call.answer(1);
}

void get_unit_armor_id(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u ? u->armour_item : 0);
}

// Answers 0 even when the name was set.
void set_unit_name(ScriptCall& call) {
  if (Unit* u = unit_at(call, 0)) {
    const std::string text = call.text(1);
    u->name = text.substr(0, std::min(text.size(), NAME_CHARS));
  }
  call.answer(0);
}

void get_unit_name(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer_text(u ? u->name : std::string());
}

void set_unit_dead_call(ScriptCall& call) {
  call.answer(set_unit_dead(call.integer(0)));
}

// The base maximum, without what the equipment adds.
void reset_unit_hp(ScriptCall& call) {
  if (Unit* u = unit_at(call, 0)) u->hit_point = u->max_hit_point_base;
  call.answer(1);
}

// As given: no clamping and no extra life used.
void set_unit_hp(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->hit_point = call.integer(1);
  call.answer(1);
}

void get_unit_hp(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u ? u->hit_point : 0);
}

// 0 for a leader itself.
void get_leader_recno(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  const Unit* leader = u ? u->get_leader() : nullptr;
  call.answer(leader && leader != u ? leader->recno : 0);
}

void contain_team_member(ScriptCall& call) {
  const int32_t team = call.integer(0);
  for (int32_t r = unit_array.size(); r >= 1; --r)
    if (const Unit* u = unit_array[r]; u && u->can_bribe != BRIBED && u->team_id == team)
      return call.answer(1);
  call.answer(0);
}

void set_getting_weapon_flag(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->getting_weapon = call.integer(1);
  u->mood = u->getting_weapon ? GETTING_WEAPON_MOOD : 0;
  call.answer(1);
}

void is_getting_weapon(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u ? u->getting_weapon : 0);
}

void get_default_weapon_call(ScriptCall& call) {
  call.answer(get_default_weapon(call.integer(0)));
}

// A new item of the held item's type lies where the held one was, and the hand is emptied. The held
// item's actor, with the model reference it holds, passes to the new item, so that each reference
// has one owner and is given back once; the held item stays, without an actor.
void drop_item_on_floor(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  Item* held = item_array[call.integer(1)];
  if (!u || !held) return call.answer(0);
  const int16_t held_recno = held->recno;
  Item* dropped = item_array[item_array.create(held->item_type)];
  if (!dropped) return call.answer(0);
  dropped->enter_world();
  if (Actor* a = held->actor) {
    D3DMATRIX m;
    a->get_world_matrix(m);
    if (a->get_frame()) a->get_frame()->detach();
    // Whatever the new item made of its own is given back before it takes the held one's.
    dropped->drop_model();
    if (a->sector) a->sector->remove_actor(a);
    held->actor = nullptr;
    dropped->part = held->part;
    dropped->actor = a;
    a->owner = dropped;
    dropped->set_world(u->world);
    dropped->set_position(m.m[3][0], m.m[3][1], m.m[3][2]);
    float heading = 0.0f, pitch = 0.0f, roll = 0.0f;
    matrix_to_angles(m, heading, pitch, roll);
    a->set_angles(heading, pitch, roll);
    if (a->get_frame()) a->get_frame()->update();
  }
  int16_t was_held = 0;
  u->set_hand_item(0, 0, call.integer(2) == 1, &was_held);
  // Another item in that hand goes, as emptying a hand deletes it.
  if (was_held > 0 && was_held != held_recno) item_array.del(was_held);
  call.answer(1);
}

// The mood names are matched with their case.
void change_animation_special(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  // A name of no mood would leave the unit with no animation records to match: refused.
  const int32_t mood = AnimGroup::parse_mood(call.text(1).c_str());
  if (mood < 0) return call.answer(0);
  u->mood = int16_t(mood);
  call.answer(1);
}

// A prisoner already standing bound in IDLE_T is left as it is.
void set_prisoner(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->set_prisoner(1, int16_t(call.integer(1)));
  call.answer(1);
}

void free_prisoner(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  if (u->is_prisoner()) u->free_prisoner();
  call.answer(1);
}

void set_unit_vision_range(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->vision_range = call.integer(1);
  call.answer(1);
}

// The HUD's party lists leave a hidden unit out.
void set_unit_hide_in_command_interface(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->hide_in_command_interface = uint8_t(call.integer(1));
  call.answer(1);
}

void set_prisoner_can_be_attacked_flag(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->prisoner_can_be_attacked = uint8_t(call.integer(1));
  call.answer(1);
}

constexpr ScriptFunctionEntry functions[] = {
    {117, set_unit_armor_id},
    {118, get_unit_armor_id},
    {119, set_unit_name},
    {120, get_unit_name},
    {121, set_unit_dead_call},
    {122, reset_unit_hp},
    {123, set_unit_hp},
    {124, get_unit_hp},
    {125, get_leader_recno},
    {126, contain_team_member},
    {311, set_getting_weapon_flag},
    {312, is_getting_weapon},
    {313, get_default_weapon_call},
    {314, drop_item_on_floor},
    {328, change_animation_special},
    {358, set_prisoner},
    {359, free_prisoner},
    {399, set_unit_vision_range},
    {401, set_unit_hide_in_command_interface},
    {407, set_prisoner_can_be_attacked_flag},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_unit_state() {
  return functions;
}
