// Teams (ids 141-156, 159, 160, 350, 355, 387, 400): every unit carries a team number, and a team
// usually forms one troop. A team's first unit is found through the live nations from the highest
// down and each nation's lists from their end; "every unit of a team" scans the records from the
// highest down. Team numbers are 16-bit: an int argument matches the sign-extended field.
#include <string>
#include <vector>

#include "models/bone_name_table.h"
#include "nations/nation_array.h"
#include "script/script_families.h"
#include "script/unit_removal.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/unit_status_bar.h"
#include "units/units_imports.h"

namespace {

constexpr float RADIANS_PER_DEGREE = 0.017453292f;
constexpr uint32_t TRIGGER_ATTACK = 0x1;

Unit* unit_at(const ScriptCall& call, int n) {
  return unit_array[call.integer(n)];
}

// A real as written; a whole number for its value.
float real_arg(const ScriptCall& call, int n) {
  return call.type(n) == ScriptValueType::integer ? float(call.integer(n)) : call.real(n);
}

Unit* first_unit_in(const std::vector<int16_t>& list, int32_t team) {
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (Unit* u = unit_array[*it]; u && u->team_id == team) return u;
  return nullptr;
}

// The team's first unit: through the live nations from the highest, each nation's leaders and then
// its single units from the end of their lists.
Unit* first_unit(int32_t team) {
  for (int n = nation_array.size(); n >= 1; --n) {
    if (nation_array.is_nation_deleted(n)) continue;
    const Nation* nation = nation_array[n];
    if (Unit* u = first_unit_in(nation->leaders(), team)) return u;
    if (Unit* u = first_unit_in(nation->singles(), team)) return u;
  }
  return nullptr;
}

// The records of the team, highest first (taken before anything changes them).
std::vector<int32_t> team_units(int32_t team) {
  std::vector<int32_t> out;
  for (int32_t r = unit_array.size(); r >= 1; --r)
    if (const Unit* u = unit_array[r]; u && u->team_id == team) out.push_back(r);
  return out;
}

Troop* troop_of(Unit& u) {
  Unit* leader = u.get_leader();
  return leader ? leader->troop.get() : nullptr;
}

// The live members of the troop, copied so that changes to the list do not disturb the walk.
std::vector<Unit*> members_of(const Troop* troop) {
  std::vector<Unit*> out;
  if (troop)
    for (const int32_t m : troop->members)
      if (Unit* u = unit_array[m]) out.push_back(u);
  return out;
}

void set_unit_team(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  const int16_t team = int16_t(call.integer(1));
  if (u->is_troop_leader()) {
    u->make_leader();
    u->team_id = team;
    for (const int32_t r : team_units(team))
      if (r != u->recno) unit_array[r]->join_leader(u->recno);
    return call.answer(1);
  }
  for (int32_t r = unit_array.size(); r >= 1; --r)
    if (Unit* leader = unit_array[r];
        leader && leader != u && leader->team_id == team && leader->is_troop_leader()) {
      u->join_leader(leader->recno);
      return call.answer(1);
    }
  u->team_id = team;
  call.answer(0);
}

void get_unit_team_size(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  const Troop* troop = u ? troop_of(*u) : nullptr;
  call.answer(troop ? troop->member_count() : 0);
}

void get_unit_team_leader_by_team_id(ScriptCall& call) {
  const Unit* u = first_unit(call.integer(0));
  call.answer(u ? u->recno : 0);
}

// Units change nation through Unit::set_nation, so each leaves the old nation's lists and strength.
void set_team_nation(ScriptCall& call) {
  const std::string code = call.text(1);
  const int nation = nation_array.find_by_code(code.c_str());
  Unit* first = first_unit(call.integer(0));
  if (!first || !nation) return call.answer(0);
  first->set_nation(int16_t(nation));
  for (Unit* m : members_of(first->troop.get())) m->set_nation(int16_t(nation));
  call.answer(1);
}

void set_team_nation2(ScriptCall& call) {
  const std::string code = call.text(1);
  const int nation = nation_array.find_by_code(code.c_str());
  if (!nation) return call.answer(0);
  for (const int32_t r : team_units(call.integer(0))) unit_array[r]->set_nation(int16_t(nation));
  call.answer(1);
}

// A type name that names no unit type makes nothing.
void recruit_team_member(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  Unit* leader = u ? u->get_leader() : nullptr;
  const std::string name = call.text(1);
  const int16_t type = unit_res.find(name.c_str());
  if (!leader || !type) return call.answer(0);
  const int16_t leader_recno = leader->recno, nation = u->nation_recno;
  World* world = u->world;
  const int32_t count = call.integer(2);
  for (int32_t made = 0; made < count; ++made) {
    leader = unit_array[leader_recno];
    if (!leader || !leader->troop || leader->troop->member_count() >= Troop::MAX_MEMBERS) break;
    Unit* recruit = unit_array[unit_array.add(type)];
    if (!recruit) break;
    if (const UnitType* t = unit_res[type]) recruit->set_rank(t->rank);
    recruit->set_nation(nation);
    recruit->set_world(world);
    recruit->join_leader(leader_recno);
    recruit->ai_controlled = 1;
  }
  call.answer(1);
}

void deactivate_team_member(ScriptCall& call) {
  if (Unit* u = unit_at(call, 0))
    for (Unit* m : members_of(troop_of(*u))) m->hide_from_scene();
  call.answer(0);
}

void activate_team_member(ScriptCall& call) {
  if (Unit* u = unit_at(call, 0))
    for (Unit* m : members_of(troop_of(*u))) m->show_in_scene();
  call.answer(0);
}

void set_formation_pos(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  Troop* troop = u ? troop_of(*u) : nullptr;
  if (!troop) return call.answer(0);
  troop->origin = troop->taken_origin = D3DVECTOR{real_arg(call, 1), real_arg(call, 2), real_arg(call, 3)};
  troop->direction = troop->taken_direction = real_arg(call, 4) * RADIANS_PER_DEGREE;
  troop->update_formation(1);
  call.answer(u->recno);
}

// Every member stands at the given unit's position plus its formation offset, facing its way.
void set_team_member_pos(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  Unit* leader = u ? u->get_leader() : nullptr;
  if (leader) {
    const D3DVECTOR at = u->position;
    const float facing = u->get_facing();
    for (Unit* m : members_of(leader->troop.get())) {
      m->set_world(leader->world);
      m->set_position(at.x + m->formation_point.x, at.y + m->formation_point.y, at.z + m->formation_point.z);
      m->set_facing(facing);
    }
  }
  call.answer(0);
}

// Killed as by the player's hero, who gets the kill counts and experience. Types that do not react
// to attacks are spared.
void kill(Unit& u) {
  const UnitType* t = unit_res[u.unit_type];
  if (u.is_dead() || !t || !(t->trigger_mask & TRIGGER_ATTACK)) return;
  u.extra_lives = 0;
  u.set_hit_point(0);
  u.on_killed(units_imports.controlled_unit());
}

void kill_team(ScriptCall& call) {
  const int32_t team = call.integer(0);
  Unit* first = first_unit(team);
  if (!first) {
    for (const int32_t r : team_units(team))
      if (Unit* u = unit_array[r]) kill(*u);
    return call.answer(1);
  }
  const int16_t first_recno = first->recno;
  std::vector<Unit*> members = members_of(first->troop.get());
  for (auto it = members.rbegin(); it != members.rend(); ++it) kill(**it);
  if (Unit* f = unit_array[first_recno]) kill(*f);
  call.answer(1);
}

void disable_team_drop_item(ScriptCall& call) {
  for (const int32_t r : team_units(call.integer(0))) unit_array[r]->drop_item = 0;
  call.answer(1);
}

void set_team_prisoner(ScriptCall& call) {
  const int32_t kind = call.integer(1);
  const int16_t bound = int16_t(call.integer(2));
  for (const int32_t r : team_units(call.integer(0)))
    if (Unit* u = unit_array[r]; u && !u->is_prisoner()) u->set_prisoner(kind, bound);
  call.answer(1);
}

void free_team_prisoner(ScriptCall& call) {
  for (const int32_t r : team_units(call.integer(0)))
    if (Unit* u = unit_array[r]; u && u->is_prisoner()) u->free_prisoner();
  call.answer(1);
}

void set_team_control_flag(ScriptCall& call) {
  const uint8_t not_controllable = call.integer(1) ? 0 : 1;
  for (const int32_t r : team_units(call.integer(0))) unit_array[r]->control_flag = not_controllable;
  call.answer(1);
}

// Item 0 empties the hand whatever the bone name; another item needs a known bone.
void set_unit_curr_item(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  const int16_t item = int16_t(call.integer(1));
  const std::string bone_name = call.text(2);
  const int32_t bone = item ? int32_t(bone_name_res.find(bone_name.c_str())) : 0;
  if (item && !bone) return call.answer(0);
  u->set_hand_item(item, bone, call.integer(3) == 1, nullptr);
  call.answer(1);
}

void del_unit_team(ScriptCall& call) {
  const int32_t team = call.integer(0);
  if (Unit* first = first_unit(team)) {
    const int16_t first_recno = first->recno;
    std::vector<int32_t> members = first->troop ? first->troop->members : std::vector<int32_t>{};
    for (auto it = members.rbegin(); it != members.rend(); ++it) remove_unit_as_script(*it);
    remove_unit_as_script(first_recno);
  } else {
    for (const int32_t r : team_units(team)) remove_unit_as_script(r);
  }
  call.answer(1);
}

void del_unit_team_member(ScriptCall& call) {
  for (const int32_t r : team_units(call.integer(0)))
    if (const Unit* u = unit_array[r]; u && !u->is_troop_leader()) remove_unit_as_script(r);
  call.answer(1);
}

void enable_unit_team_bounding_volume(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  const bool on = call.integer(1) != 0;
  u->enable_bounding_volume(on);
  for (Unit* m : members_of(troop_of(*u))) m->enable_bounding_volume(on);
  call.answer(1);
}

// The first unit of the team, in the nations' order, that has a troop.
void get_team_size(ScriptCall& call) {
  const int32_t team = call.integer(0);
  for (int n = nation_array.size(); n >= 1; --n) {
    if (nation_array.is_nation_deleted(n)) continue;
    const Nation* nation = nation_array[n];
    for (const std::vector<int16_t>* list : {&nation->leaders(), &nation->singles()})
      for (auto it = list->rbegin(); it != list->rend(); ++it)
        if (Unit* u = unit_array[*it]; u && u->team_id == team)
          if (const Troop* troop = troop_of(*u)) return call.answer(troop->member_count());
  }
  call.answer(0);
}

// B's members, first first, move to a's troop while a's troop has room.
void share_team_member(ScriptCall& call) {
  Unit* a = unit_at(call, 0);
  Unit* b = unit_at(call, 1);
  Unit* a_leader = a ? a->get_leader() : nullptr;
  Unit* b_leader = b ? b->get_leader() : nullptr;
  if (!a_leader || !b_leader) return call.answer(0);
  const int32_t count = call.integer(2);
  const std::vector<int32_t> list = b_leader->troop->members;
  int32_t moved = 0;
  for (const int32_t m : list) {
    if (moved >= count || !a_leader->troop || a_leader->troop->member_count() >= a_leader->max_troop_size())
      break;
    Unit* member = unit_array[m];
    if (!member) continue;
    member->leave_leader();
    member->join_leader(a_leader->recno);
    if (member->status_bar) {
      member->status_bar->free_sprite();
      member->status_bar->draw_name();
    }
    ++moved;
  }
  call.answer(1);
}

void set_unit_team_vision_range(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  const int32_t range = call.integer(1);
  u->vision_range = range;
  if (const Troop* troop = troop_of(*u)) {
    for (Unit* m : members_of(troop)) m->vision_range = range;
  } else {
    for (const int32_t r : team_units(u->team_id)) unit_array[r]->vision_range = range;
  }
  call.answer(1);
}

constexpr ScriptFunctionEntry functions[] = {
    {141, set_unit_team},
    {142, get_unit_team_size},
    {143, get_unit_team_leader_by_team_id},
    {144, set_team_nation},
    {145, set_team_nation2},
    {146, recruit_team_member},
    {147, deactivate_team_member},
    {148, activate_team_member},
    {149, set_formation_pos},
    {150, set_team_member_pos},
    {151, kill_team},
    {152, disable_team_drop_item},
    {153, set_team_prisoner},
    {154, free_team_prisoner},
    {155, set_team_control_flag},
    {156, set_unit_curr_item},
    {159, del_unit_team},
    {160, del_unit_team_member},
    {350, enable_unit_team_bounding_volume},
    {355, get_team_size},
    {387, share_team_member},
    {400, set_unit_team_vision_range},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_teams() {
  return functions;
}
