// Attach points and crews (ids 127-140, 351, 360, 361, 389): siege-engine crews taking and leaving
// their points (units/unit_crew.h, which the unit AI calls too), the control flag, follow distances,
// the distance of two units, stopping a unit, and a siege tower mounting a wall. Most of the family
// answers -1 for an absent unit.
#include <cmath>
#include <string>

#include "items/item.h"
#include "items/item_array.h"
#include "items/path_item.h"
#include "script/script_families.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_crew.h"

namespace {

void attach_unit_call(ScriptCall& call) {
  const std::string kind = call.text(2);
  call.answer(attach_unit(call.integer(0), call.integer(1), kind.c_str(), call.integer(3)));
}

void get_attaching_unit_recno_call(ScriptCall& call) {
  call.answer(get_attaching_unit_recno(call.integer(0)));
}

void detach_unit_call(ScriptCall& call) {
  call.answer(detach_unit(call.integer(0), call.integer(1)));
}

void can_attach_call(ScriptCall& call) {
  call.answer(can_attach(call.integer(0)));
}

void is_all_attached_call(ScriptCall& call) {
  const std::string kind = call.text(1);
  call.answer(is_all_attached(call.integer(0), kind.c_str()));
}

void get_nearest_attach_point_call(ScriptCall& call) {
  const std::string kind = call.text(2);
  call.answer(get_nearest_attach_point(call.integer(0), call.integer(1), kind.c_str()));
}

void get_nearest_attach_point_x_call(ScriptCall& call) {
  call.answer(get_nearest_attach_point_x(call.integer(0), call.integer(1)));
}

void get_nearest_attach_point_y_call(ScriptCall& call) {
  call.answer(get_nearest_attach_point_y(call.integer(0), call.integer(1)));
}

void get_nearest_attach_point_z_call(ScriptCall& call) {
  call.answer(get_nearest_attach_point_z(call.integer(0), call.integer(1)));
}

// The unit keeps the negation as its not-controllable flag; a leader passes it to every member. 0
// outside a troop, with the flag set all the same.
void set_control_flag(ScriptCall& call) {
  Unit* u = unit_array[call.integer(0)];
  if (!u) return call.answer(-1);
  const uint8_t not_controllable = call.integer(1) ? 0 : 1;
  u->control_flag = not_controllable;
  if (u->troop)
    for (const int32_t m : u->troop->members)
      if (Unit* member = unit_array[m]) member->control_flag = not_controllable;
  call.answer(u->get_leader() ? 1 : 0);
}

void get_control_flag(ScriptCall& call) {
  const Unit* u = unit_array[call.integer(0)];
  call.answer(u ? (u->control_flag ? 0 : 1) : -1);
}

void get_follow_unit_distance_call(ScriptCall& call) {
  call.answer(get_follow_unit_distance(call.integer(0)));
}

void get_two_unit_distance(ScriptCall& call) {
  const Unit* a = unit_array[call.integer(0)];
  const Unit* b = unit_array[call.integer(1)];
  if (!a || !b) return call.answer(-1);
  const double dx = double(a->position.x) - b->position.x, dy = double(a->position.y) - b->position.y,
               dz = double(a->position.z) - b->position.z;
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  call.answer(d < 2147483647.0 ? int32_t(d) : INT32_MAX);
}

void set_idle(ScriptCall& call) {
  Unit* u = unit_array[call.integer(0)];
  if (!u) return call.answer(0);
  u->stop(0, 1);
  call.answer(1);
}

// The path blocker bridged by the tower records it, and the tower's mount state moves on: with the
// flag 0 becomes 1 (mounting) and 3 becomes 2, without it 1 becomes 0 and 2 becomes 3 (leaving). An
// item that is not a live path blocker is refused with 0 rather than written into.
void mount_siege_tower_to_wall(ScriptCall& call) {
  Unit* tower = unit_array[call.integer(0)];
  if (!tower) return call.answer(0);
  Item* item = item_array[call.integer(1)];
  PathItem* blocker = item ? static_cast<PathItem*>(item->as_path_item()) : nullptr;
  if (!blocker) return call.answer(0);
  blocker->set_mounted_unit(tower->recno);
  int32_t& state = tower->tower_wall;
  if (call.integer(2)) {
    if (state == PathItem::NOT_MOUNTED)
      state = PathItem::MOUNTING;
    else if (state == PathItem::LEAVING)
      state = PathItem::MOUNTED;
  } else {
    if (state == PathItem::MOUNTING)
      state = PathItem::NOT_MOUNTED;
    else if (state == PathItem::MOUNTED)
      state = PathItem::LEAVING;
  }
  call.answer(1);
}

void dist_to_attaching_point_call(ScriptCall& call) {
  call.answer_real(dist_to_attaching_point(call.integer(0)));
}

void get_attaching_index_call(ScriptCall& call) {
  call.answer(get_attaching_index(call.integer(0)));
}

void move_and_attach_unit_call(ScriptCall& call) {
  const std::string kind = call.text(2);
  call.answer(move_and_attach_unit(call.integer(0), call.integer(1), kind.c_str()));
}

constexpr ScriptFunctionEntry functions[] = {
    {127, attach_unit_call},
    {128, get_attaching_unit_recno_call},
    {129, detach_unit_call},
    {130, can_attach_call},
    {131, is_all_attached_call},
    {132, get_nearest_attach_point_call},
    {133, get_nearest_attach_point_x_call},
    {134, get_nearest_attach_point_y_call},
    {135, get_nearest_attach_point_z_call},
    {136, set_control_flag},
    {137, get_control_flag},
    {138, get_follow_unit_distance_call},
    {139, get_two_unit_distance},
    {140, set_idle},
    {351, mount_siege_tower_to_wall},
    {360, dist_to_attaching_point_call},
    {361, get_attaching_index_call},
    {389, move_and_attach_unit_call},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_crews() {
  return functions;
}
