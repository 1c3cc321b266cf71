// Interaction, bribery and retreat (ids 102-116): the unit and item a unit deals with, the script's
// own stage counter, whether the hero may talk to it, its bribe state and its retreat state. Record
// numbers are 16-bit except for the retreat pair. Getters answer 0 for an absent unit and setters 1.
// A bribed unit (state 2) was hired by the hero: scripts read its state as 0 and never change it.
#include "engine3d/scene.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_sector.h"
#include "game/place.h"
#include "game/place_array.h"
#include "models/actor.h"
#include "script/script_families.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/world.h"

namespace {

constexpr int16_t BRIBED = 2;

Unit* unit_at(const ScriptCall& call, int n) {
  return unit_array[call.integer(n)];
}

void get_interact_unit_recno(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u ? u->interact_unit : 0);
}

void set_interact_unit_recno(ScriptCall& call) {
  if (Unit* u = unit_at(call, 0)) u->interact_unit = int16_t(call.integer(1));
  call.answer(1);
}

void get_interact_item_recno(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u ? u->interact_item : 0);
}

void set_interact_item_recno(ScriptCall& call) {
  if (Unit* u = unit_at(call, 0)) u->interact_item = int16_t(call.integer(1));
  call.answer(1);
}

void get_can_interact_flag(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u ? u->can_interact : 0);
}

void set_can_interact_flag(ScriptCall& call) {
  if (Unit* u = unit_at(call, 0)) u->can_interact = int16_t(call.integer(1));
  call.answer(1);
}

void set_bribe_state(Unit& u, int32_t value) {
  if (u.can_bribe != BRIBED) u.can_bribe = int16_t(value);
}

void set_can_bribe_flag(ScriptCall& call) {
  if (Unit* u = unit_at(call, 0)) set_bribe_state(*u, call.integer(1));
  call.answer(1);
}

void get_can_bribe_flag(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u && u->can_bribe != BRIBED ? u->can_bribe : 0);
}

void set_units_can_bribe_flag(ScriptCall& call) {
  const int16_t type = int16_t(call.integer(0));
  const int32_t value = call.integer(1);
  for (int32_t r = 1; r <= unit_array.size(); ++r)
    if (Unit* u = unit_array[r]; u && u->unit_type == type) set_bribe_state(*u, value);
  call.answer(1);
}

// The units standing in the place's box, found through the scene sectors that overlap it.
void set_units_in_place_can_bribe_flag(ScriptCall& call) {
  const int16_t type = int16_t(call.integer(0));
  const Place* place = place_array[call.integer(1)];
  const int32_t value = call.integer(2);
  if (!place || !place->world) return call.answer(0);
  Scene* scene = place->world->engine_scene();
  int count = 0;
  SceneSector* const* sectors = scene ? scene->sectors_in_box(place->area, count) : nullptr;
  for (int k = 0; k < count; ++k)
    for (SceneActor* a = sectors[k]->first_actor(); a; a = sectors[k]->next_actor(a)) {
      if (a->kind != SceneActor::KIND_UNIT) continue;
      Unit* u = static_cast<Unit*>(static_cast<Actor*>(a)->owner);
      if (u && u->unit_type == type && place->area.contains(u->position)) set_bribe_state(*u, value);
    }
  call.answer(1);
}

void is_unit_bribed(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u && u->can_bribe == BRIBED ? 1 : 0);
}

void get_interact_stage(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u ? u->interact_stage : 0);
}

void set_interact_stage(ScriptCall& call) {
  if (Unit* u = unit_at(call, 0)) u->interact_stage = int16_t(call.integer(1));
  call.answer(1);
}

// 1: the next death that would end the unit leaves it with one hit point, retreated (-1).
void set_unit_retreat(ScriptCall& call) {
  if (Unit* u = unit_at(call, 0)) u->retreat = call.integer(1);
  call.answer(1);
}

void get_unit_retreat(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u ? u->retreat : 0);
}

constexpr ScriptFunctionEntry functions[] = {
    {102, get_interact_unit_recno},  {103, set_interact_unit_recno},
    {104, get_interact_item_recno},  {105, set_interact_item_recno},
    {106, get_can_interact_flag},    {107, set_can_interact_flag},
    {108, set_can_bribe_flag},       {109, get_can_bribe_flag},
    {110, set_units_can_bribe_flag}, {111, set_units_in_place_can_bribe_flag},
    {112, is_unit_bribed},           {113, get_interact_stage},
    {114, set_interact_stage},       {115, set_unit_retreat},
    {116, get_unit_retreat},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_interaction() {
  return functions;
}
