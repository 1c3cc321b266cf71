// Creating, restoring, deleting and placing units (ids 85-96, 98, 99, 101, 347-349, 373): units of
// a named type or a hero from the player's profile, position, facing and heading, rank, nation,
// scene in and out, target, model switch, physics body, bounding volume and the can-be-ridden flag. An empty
// or out-of-range record number answers 0 and changes nothing; several setters answer the unit's record
// number so that scripts can chain them.
#include <algorithm>
#include <cmath>
#include <string>

#include "data/nation_res.h"
#include "game/profile_array.h"
#include "nations/nation_array.h"
#include "script/script_calls.h"
#include "script/script_execution.h"
#include "script/script_families.h"
#include "script/script_function_table.h"
#include "script/unit_removal.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/world_array.h"

namespace {

// Degrees to the radians a unit keeps, and back, in single precision.
constexpr float RADIANS_PER_DEGREE = 0.017453292f;

Unit* unit_at(const ScriptCall& call, int n) {
  return unit_array[call.integer(n)];
}

// A coordinate: a real as written; a whole number is taken for its value (the 32 bits of 1000 read
// as a real would put the unit next to the origin).
float coordinate(const ScriptCall& call, int n) {
  return call.type(n) == ScriptValueType::integer ? float(call.integer(n)) : call.real(n);
}

// The unit type of a name; an unknown one warns once for the call site and answers 0.
int16_t type_of(ScriptCall& call, const std::string& name) {
  const int16_t type = unit_res.find(name.c_str());
  if (!type)
    script_warn_once(call.node(), "%s: there is no unit type \"%s\"; no unit is made",
                     script_function_name(call.node().function_id), name.c_str());
  return type;
}

// The nation of a "NATION" row named by its code: -1 when no row has the code, else the live nation
// of that row (0 when it is not live).
int32_t nation_of_code(const std::string& code) {
  const int res_id = nation_res.find(code.c_str());
  if (!res_id) return -1;
  const int recno = nation_array.find_by_res_id(res_id);
  const Nation* n = nation_array[recno];
  return n && !n->deleted ? recno : 0;
}

void add_unit(ScriptCall& call) {
  const std::string name = call.text(0), code = call.text(1);
  const int16_t type = type_of(call, name);
  if (!type) return call.answer(0);
  const int32_t recno = unit_array.add(type);
  Unit* u = unit_array[recno];
  if (!u) return call.answer(0);
  if (const int32_t nation = nation_of_code(code); nation >= 0) {
    u->set_nation(static_cast<int16_t>(nation));
    u->ai_controlled = 1;
  }
  call.answer(recno);
}

// A hero with his companions as the current profile stored them; 0 without profiles, without a
// current profile, or when it holds no such hero.
void load_unit(ScriptCall& call) {
  const std::string name = call.text(0), code = call.text(1);
  Profile* profile = units_imports.profile_in_use() ? profile_array.current() : nullptr;
  if (!profile) return call.answer(0);
  const int16_t type = unit_res.find(name.c_str());
  const int32_t recno = type ? unit_array.add_from_profile(*profile, type) : 0;
  Unit* u = unit_array[recno];
  if (!u) return call.answer(0);
  const int32_t nation = nation_of_code(code);
  if (nation < 0) return call.answer(recno);
  u->set_nation(static_cast<int16_t>(nation));
  u->ai_controlled = 1;
  u->set_hit_point(u->max_hit_point());
  u->set_energy_point(u->max_energy_point());
  if (u->troop)
    for (const int32_t member : u->troop->members)
      if (Unit* m = unit_array[member]) m->set_nation(static_cast<int16_t>(nation));
  call.answer(recno);
}

// A deleted general or king leaves his treasure behind: the scene item holding it is shown again,
// else it is dropped where he stood.
void del_unit(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  remove_unit_as_script(u->recno);
  call.answer(1);
}

void set_unit_pos(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->set_world(world_array.current);
  u->set_position(coordinate(call, 1), coordinate(call, 2), coordinate(call, 3));
  call.answer(u->recno);
}

void set_unit_dir(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  const int32_t degrees = call.integer(1);
  u->set_facing(float(degrees) * RADIANS_PER_DEGREE);
  u->set_move_angle(float(degrees));
  call.answer(1);
}

void set_unit_degree(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->set_move_angle(float(call.integer(1)));
  call.answer(1);
}

// Divided in double precision and truncated toward zero: a facing set from 10 degrees reads back
// as 9.
void get_unit_dir(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  const double degrees = double(u->get_facing()) / double(RADIANS_PER_DEGREE);
  // A facing beyond the whole numbers (from a huge script angle) saturates; not a number reads 0.
  call.answer(std::isnan(degrees) ? 0
                                  : int32_t(std::clamp(std::trunc(degrees), -2147483648.0, 2147483647.0)));
}

void set_unit_ranking(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  const std::string name = call.text(1);
  u->set_rank(unit_rank_code(name.c_str()));
  call.answer(u->recno);
}

// A code of no live nation takes the unit out of its nation properly (its lists, strength and
// counter), rather than writing 0 over the number.
void set_unit_nation(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  const std::string code = call.text(1);
  const int32_t nation = nation_array.find_by_code(code.c_str());
  u->set_nation(static_cast<int16_t>(nation));
  call.answer(nation);
}

void deactivate_unit(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->hide_from_scene();
  call.answer(u->recno);
}

void activate_unit(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->show_in_scene();
  call.answer(u->recno);
}

void set_unit_target_unit_recno(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->target_recno = static_cast<int16_t>(call.integer(1));
  call.answer(u->recno);
}

// The horse the unit rides (98 and 99 alike).
void get_unit_riding_recno(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u ? u->get_horse() : 0);
}

// Mounts the horse (16-bit record) or dismounts with 0; answers Unit::set_mount's result.
void set_unit_ride_horse(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  call.answer(u->set_mount(static_cast<int16_t>(call.integer(1))));
}

// Boards the cart (16-bit record) or gets off with 0; answers Unit::ride_cart's result.
void set_unit_ride_cart(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  call.answer(u->ride_cart(static_cast<int16_t>(call.integer(1))));
}

// Off the cart at once: no animation, no move.
void set_unit_ride_off_cart(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  if (u->cart_recno) {
    if (Unit* cart = unit_array[u->cart_recno]) cart->cart_rider_recno = 0;
    u->cart_recno = 0;
  }
  call.answer(1);
}

// 1 the alternate model, 0 the normal one; any other value changes nothing.
void switch_unit_model(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  switch (call.integer(1)) {
    case 1:
      u->set_model_option(1, true);
      u->switch_model(1);
      break;
    case 0:
      u->switch_model(0);
      break;
    default:
      break;
  }
  call.answer(1);
}

void enable_unit_physic(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->enable_body(call.integer(1) != 0);
  call.answer(1);
}

// 0 switches the volume off, anything else gives back the type's; 1 also for a unit out of the
// scene, which has no actor to change.
void enable_unit_bounding_volume(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->enable_bounding_volume(call.integer(1) != 0);
  call.answer(1);
}

void set_unit_can_rided_flag(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->can_be_ridden = static_cast<uint8_t>(call.integer(1));
  call.answer(1);
}

constexpr ScriptFunctionEntry functions[] = {
    {85, add_unit},
    {86, load_unit},
    {87, del_unit},
    {88, set_unit_pos},
    {89, set_unit_dir},
    {90, set_unit_degree},
    {91, get_unit_dir},
    {92, set_unit_ranking},
    {93, set_unit_nation},
    {94, deactivate_unit},
    {95, activate_unit},
    {96, set_unit_target_unit_recno},
    {97, set_unit_ride_horse},
    {98, get_unit_riding_recno},
    {99, get_unit_riding_recno},
    {100, set_unit_ride_cart},
    {101, set_unit_ride_off_cart},
    {347, switch_unit_model},
    {348, enable_unit_physic},
    {349, enable_unit_bounding_volume},
    {373, set_unit_can_rided_flag},
};

}  // namespace

void remove_unit_as_script(int32_t recno) {
  Unit* u = unit_array[recno];
  if (!u) return;
  u->clear_task();
  if (const int32_t horse = u->get_horse(); horse > 0 && unit_array[horse]) unit_array.del(horse);
  if (Unit* v = unit_array[recno]; v && v->rank > RANK_CAPTAIN) v->release_treasure();
  unit_array.del(recno);
}

std::span<const ScriptFunctionEntry> script_functions_unit_create() {
  return functions;
}
