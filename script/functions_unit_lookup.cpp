// Unit lookups and combat queries (ids 41-62, 336, 337, 342, 343): units by type and name, ranges,
// modes and attack behaviours, who attacks or threatens whom, the target search, bearings, and the
// enemies and friends sharing a unit's map area. The unit AI asks these many times per thought: a
// record number naming no unit answers 0 (is_unit_dead_by_name: 1) and changes nothing.
#include <strings.h>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/byte_angle.h"
#include "game/scenario.h"
#include "nations/nation_array.h"
#include "script/script_families.h"
#include "script/script_imports.h"
#include "units/action_codes.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_queries.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace {

constexpr float DEGREES_PER_RADIAN = float(180.0 / std::numbers::pi);
constexpr int32_t MODE_ATTACK = 1, MODE_ACTIVE = 2, MODE_IDLE = 3;
constexpr int16_t KIND_NORMAL = 0, KIND_MAIN = 1;

// The unit named by parameter n as a 16-bit record number; null when none lives there.
Unit* unit_of(const ScriptCall& call, int n) {
  return unit_array[int16_t(call.integer(n) & 0xFFFF)];
}

const UnitType* type_of(const Unit& u) {
  return unit_res[u.unit_type];
}

void answer_flag(ScriptCall& call, bool yes) {
  call.answer(yes ? 1 : 0);
}

// ---- types and names -----------------------------------------------------------------------------

void unit_code_to_id(ScriptCall& call) {
  call.answer(unit_res.find(call.text(0).c_str()));
}

// Keeps the type's model loaded for the scenario.
void add_unit_ref(ScriptCall& call) {
  const int32_t id = unit_res.find(call.text(0).c_str());
  if (UnitType* t = unit_res[id]) {
    t->acquire_model(0);
    if (Scenario* s = script_imports.scenario()) s->add_unit_ref(int16_t(id));
  }
  call.answer(1);
}

void search_unit_by_code(ScriptCall& call) {
  const int32_t id = unit_res.find(call.text(0).c_str());
  call.answer(id ? unit_array.find_by_type(int16_t(id)) : 0);
}

void search_unit_by_name(ScriptCall& call) {
  const std::string name = call.text(0);
  call.answer(name.empty() ? 0 : unit_array.find_by_name(name.c_str()));
}

// ---- ranges, hit points, modes --------------------------------------------------------------------

void get_unit_range(ScriptCall& call) {
  call.answer(::get_unit_range(call.integer(0), call.integer(1)));
}

// A maximum of 0 answers 0.
void get_unit_hp_percentage(ScriptCall& call) {
  const Unit* u = unit_of(call, 0);
  const int32_t max = u ? u->max_hit_point() : 0;
  call.answer(max > 0 ? int32_t(int64_t{u->hit_point} * 100 / max) : 0);
}

// The keyword's value, compared with case; 0 when the text is none of them.
int32_t keyword_value(const std::string& text, std::initializer_list<const char*> words) {
  int32_t value = 1;
  for (const char* w : words) {
    if (text == w) return value;
    ++value;
  }
  return 0;
}

void set_unit_mode(ScriptCall& call) {
  const std::string text = call.text(1);
  int32_t mode = 0;
  if (text == "IDLE") mode = MODE_IDLE;
  if (text == "ATTACK") mode = MODE_ATTACK;
  if (text == "ACTIVE") mode = MODE_ACTIVE;
  if (Unit* u = unit_of(call, 0); u && mode) u->unit_mode = mode;
  call.answer(0);
}

void set_unit_attack_behaviour(ScriptCall& call) {
  const int32_t behaviour = keyword_value(
      call.text(1), {"NEAREST", "WEAKEST", "IMPORTANT", "NEAREST_ARCHER", "NEAREST_HIGH_PRIORITY"});
  if (Unit* u = unit_of(call, 0); u && behaviour) u->attack_behaviour = behaviour;
  call.answer(0);
}

void is_idle_mode(ScriptCall& call) {
  const Unit* u = unit_of(call, 0);
  answer_flag(call, u && u->unit_mode > MODE_ATTACK);
}

void is_attack_mode(ScriptCall& call) {
  const Unit* u = unit_of(call, 0);
  answer_flag(call, u && u->unit_mode == MODE_ATTACK);
}

// ---- attacks and threats ------------------------------------------------------------------------

// Hit reactions and dying, and the knock-downs.
void is_attacked(ScriptCall& call) {
  answer_flag(call, ::is_attacked(call.integer(0)));
}

void will_be_attacked_call(ScriptCall& call) {
  answer_flag(call, will_be_attacked(int16_t(call.integer(0) & 0xFFFF), call.integer(1)));
}

// The direction to the other unit in 256 steps, as whole degrees, against the desired heading.
void is_facing_enemy(ScriptCall& call) {
  const Unit* u = unit_of(call, 0);
  const Unit* other = u ? unit_array[call.integer(1)] : nullptr;
  if (!other) return call.answer(0);
  ByteAngle direction;
  direction.set_radians(
      std::atan2(double(other->position.y) - u->position.y, double(other->position.x) - u->position.x));
  answer_flag(call, u->get_move_angle() == float(int32_t(direction.degrees())));
}

void is_facing_knock_down_enemy(ScriptCall& call) {
  answer_flag(call, ::is_facing_knock_down_enemy(call.integer(0)));
}

// In danger with nothing to drink; a unit in danger that has a healing potion drinks it instead.
void is_in_danger(ScriptCall& call) {
  Unit* u = unit_of(call, 0);
  answer_flag(call, u && u->auto_use_potion(false));
}

void can_attack_down(ScriptCall& call) {
  const Unit* u = unit_of(call, 0);
  answer_flag(call, u && u->can_set_action(act::DOWNATK));
}

void can_rush_attack_call(ScriptCall& call) {
  answer_flag(call, can_rush_attack(int16_t(call.integer(0) & 0xFFFF)));
}

void can_energy_attack_call(ScriptCall& call) {
  answer_flag(call, can_energy_attack(int16_t(call.integer(0) & 0xFFFF)));
}

// ---- the target search -----------------------------------------------------------------------------

void search_for_unit(ScriptCall& call) {
  Unit* u = unit_of(call, 0);
  if (!u) return call.answer(0);
  const std::string filter = call.text(1);
  call.answer(u->find_target(filter.c_str(), call.integer(2), call.integer(3) != 0, call.integer(4),
                             call.integer(5), call.integer(6)));
}

bool finds_enemy(Unit& u, int32_t range) {
  return u.find_target("E", range, false, 0, 0, 0) > 0;
}

// The troop's leader first, then its live members in troop order.
void is_enemy_exist_for_unit_team(ScriptCall& call) {
  Unit* u = unit_of(call, 0);
  if (!u) return call.answer(0);
  const int32_t range = call.integer(1);
  Unit* leader = u->get_leader();
  if (!leader) return answer_flag(call, finds_enemy(*u, range));
  if (finds_enemy(*leader, range)) return call.answer(1);
  const std::vector<int32_t> members = leader->troop ? leader->troop->members : std::vector<int32_t>{};
  for (int32_t m : members) {
    Unit* member = unit_array[m];
    if (member && !member->is_dead() && finds_enemy(*member, range)) return call.answer(1);
  }
  call.answer(0);
}

// ---- bearings --------------------------------------------------------------------------------------

void get_rotation(ScriptCall& call) {
  const Unit* u = unit_of(call, 0);
  if (!u || !unit_array[call.integer(1)]) return call.answer(0);
  call.answer(int32_t(u->get_facing() * DEGREES_PER_RADIAN - u->bearing_to_unit(call.integer(1))));
}

void get_angle_diff(ScriptCall& call) {
  const Unit* u = unit_of(call, 0);
  if (!u || !unit_array[call.integer(1)]) return call.answer(0);
  call.answer(int32_t(u->bearing_to_unit(call.integer(1))));
}

// ---- life, and the units of the map area ----------------------------------------------------------

void is_unit_dead(ScriptCall& call) {
  const Unit* u = unit_array[call.integer(0)];
  answer_flag(call, u && u->is_dead());
}

void is_unit_dead_by_name(ScriptCall& call) {
  const Unit* u = unit_array[call.integer(0)];
  const std::string name = call.text(1);
  if (!u || strcasecmp(u->get_name(), name.c_str()) != 0) return call.answer(1);
  answer_flag(call, u->is_dead());
}

bool fights(const Unit& u) {
  const UnitType* t = type_of(u);
  return t && (t->kind == KIND_NORMAL || t->kind == KIND_MAIN);
}

void number_of_enemy_in_world(ScriptCall& call) {
  const Unit* u = unit_array[call.integer(0)];
  if (!u || !u->world) return call.answer(0);
  int32_t count = 0;
  for (int32_t r = 1; r <= unit_array.size(); ++r) {
    const Unit* c = unit_array[r];
    if (!c || c->world != u->world || c->is_dead() || !fights(*c) || type_of(*c)->unit_class == UNIT_CITIZEN)
      continue;
    if (nation_array.is_hostile(u->nation_recno, c->nation_recno)) ++count;
  }
  call.answer(count);
}

// The unit itself counts when it qualifies.
void number_of_friend_in_world(ScriptCall& call) {
  const Unit* u = unit_array[call.integer(0)];
  if (!u || !u->world) return call.answer(0);
  int32_t count = 0;
  for (int32_t r = 1; r <= unit_array.size(); ++r) {
    const Unit* c = unit_array[r];
    if (!c || c->world != u->world || c->is_dead() || c->control_flag || !fights(*c)) continue;
    const int16_t cls = type_of(*c)->unit_class;
    if (cls == UNIT_CITIZEN || cls == UNIT_SIEGE_WEAPON || cls == UNIT_CART) continue;
    if (c->nation_recno == u->nation_recno) ++count;
  }
  call.answer(count);
}

constexpr ScriptFunctionEntry functions[] = {
    {41, unit_code_to_id},
    {42, add_unit_ref},
    {43, search_unit_by_code},
    {44, search_unit_by_name},
    {45, get_unit_range},
    {46, get_unit_hp_percentage},
    {47, set_unit_mode},
    {48, set_unit_attack_behaviour},
    {49, is_attacked},
    {50, will_be_attacked_call},
    {51, is_idle_mode},
    {52, is_attack_mode},
    {53, search_for_unit},
    {54, is_enemy_exist_for_unit_team},
    {55, is_facing_enemy},
    {56, is_facing_knock_down_enemy},
    {57, is_in_danger},
    {58, can_attack_down},
    {59, can_rush_attack_call},
    {60, can_energy_attack_call},
    {61, get_rotation},
    {62, get_angle_diff},
    {336, is_unit_dead},
    {337, is_unit_dead_by_name},
    {342, number_of_enemy_in_world},
    {343, number_of_friend_in_world},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_unit_lookup() {
  return functions;
}
