// Gates and walls (ids 26-40): their hit points, keys, invincibility and state, and breaking a wall
// with a stone hit. Items are addressed by their item_array numbers; a record of another class
// answers as a deleted one.
#include "foundation/frame_clock.h"
#include "game/trigger_system.h"
#include "items/gate.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"
#include "items/wall.h"
#include "script/script_families.h"
#include "units/unit_array.h"

namespace {

Item* item_at(int32_t recno) {
  if (recno < 1 || recno > item_array.size() || item_array.is_deleted(recno)) return nullptr;
  return item_array[recno];
}

Gate* gate_at(int32_t recno) {
  Item* item = item_at(recno);
  return item ? static_cast<Gate*>(item->as_gate()) : nullptr;
}

Wall* wall_at(int32_t recno) {
  Item* item = item_at(recno);
  return item ? static_cast<Wall*>(item->as_wall()) : nullptr;
}

// 26
void get_gate_hp(ScriptCall& call) {
  const Gate* g = gate_at(call.integer(0));
  call.answer(g ? g->hit_points : 0);
}

// 27
void get_gate_max_hp(ScriptCall& call) {
  const Gate* g = gate_at(call.integer(0));
  call.answer(g ? g->max_hit_points : 0);
}

// 28
void set_gate_hp(ScriptCall& call) {
  if (Gate* g = gate_at(call.integer(0))) g->hit_points = call.integer(1);
  call.answer(0);
}

// 29
void set_gate_max_hp(ScriptCall& call) {
  if (Gate* g = gate_at(call.integer(0))) g->max_hit_points = call.integer(1);
  call.answer(0);
}

// 30: the state of the gate at the head of the update list.
void gate_open(ScriptCall& call) {
  Item* item = modify_item_array.size() >= 1 ? modify_item_array[1] : nullptr;
  const Gate* g = item ? static_cast<Gate*>(item->as_gate()) : nullptr;
  call.answer(g ? int32_t(g->state) : -1);
}

// 31
void get_gate_state(ScriptCall& call) {
  const Gate* g = gate_at(call.integer(0));
  call.answer(g ? int32_t(g->state) : -1);
}

// 32: the low 8 bits stored, answered as a signed byte.
void set_gate_need_key(ScriptCall& call) {
  Gate* g = gate_at(call.integer(0));
  if (!g) return call.answer(-1);
  g->needs_key = uint8_t(call.integer(1));
  call.answer(int8_t(g->needs_key));
}

// 33
void get_gate_need_key(ScriptCall& call) {
  const Gate* g = gate_at(call.integer(0));
  call.answer(g ? int32_t(int8_t(g->needs_key)) : -1);
}

// 34
void set_gate_invincible(ScriptCall& call) {
  Gate* g = gate_at(call.integer(0));
  if (!g) return call.answer(-1);
  g->invincible = uint8_t(call.integer(1));
  call.answer(int8_t(g->invincible));
}

// 35
void get_gate_attacked(ScriptCall& call) {
  const Gate* g = gate_at(call.integer(0));
  call.answer(g ? int32_t(int8_t(g->attacked)) : -1);
}

// 36
void get_wall_hp(ScriptCall& call) {
  const Wall* w = wall_at(call.integer(0));
  call.answer(w ? w->hit_points : 0);
}

// 37
void set_wall_hp(ScriptCall& call) {
  if (Wall* w = wall_at(call.integer(0))) w->hit_points = call.integer(1);
  call.answer(0);
}

// 38
void get_wall_max_hp(ScriptCall& call) {
  const Wall* w = wall_at(call.integer(0));
  call.answer(w ? w->max_hit_points : 0);
}

// 39: a stone hit from the unit, aimed at the item (any class). Triggers address items by their
// update-list number: an item off that list cannot be hit and gets none.
void break_wall(ScriptCall& call) {
  const int32_t unit = call.integer(1);
  const Item* item = item_at(call.integer(0));
  const bool unit_ok = unit >= 1 && unit <= unit_array.size() && !unit_array.is_deleted(unit);
  if (item && unit_ok && item->update_number) {
    const uint32_t now = frame_clock.game_ms;
    trigger_system.add(TriggerSystem::STONE_ATTACK, TriggerSystem::TO_ITEMS, item->update_number,
                       TriggerSystem::FROM_UNIT, int16_t(unit), 1, item->position.x, item->position.y,
                       item->position.z, 1000.0f, 0, now, now, 1, nullptr, 0);
  }
  call.answer(0);
}

// 40
void set_wall_invincible(ScriptCall& call) {
  Wall* w = wall_at(call.integer(0));
  if (!w) return call.answer(-1);
  w->invincible = uint8_t(call.integer(1));
  call.answer(int8_t(w->invincible));
}

constexpr ScriptFunctionEntry functions[] = {
    {26, get_gate_hp},         {27, get_gate_max_hp},   {28, set_gate_hp},         {29, set_gate_max_hp},
    {30, gate_open},           {31, get_gate_state},    {32, set_gate_need_key},   {33, get_gate_need_key},
    {34, set_gate_invincible}, {35, get_gate_attacked}, {36, get_wall_hp},         {37, set_wall_hp},
    {38, get_wall_max_hp},     {39, break_wall},        {40, set_wall_invincible},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_structures() {
  return functions;
}
