/*
 * Holds one leader order and a small queue of member groups, and works them off in the per-frame
 * process. The leader comes first; members follow from the head of the queue, and once it is used
 * up, or the leader dies, all orders are cleared. Leader and members share one troop number and
 * one opening order, so these must be set before the units are made.
 */
#include "items/barrack.h"

#include <cmath>
#include <cstring>

#include "foundation/error_reporter.h"
#include "items/items_imports.h"

namespace {

void copy_name(char* out, const char* text) {
  std::strncpy(out, text ? text : "", Barrack::NAME_SIZE - 1);
  out[Barrack::NAME_SIZE - 1] = 0;
}

bool unit_lives(int32_t recno) {
  return recno > 0 && items_imports.unit_type(recno) != 0;
}

}  // namespace

void Barrack::add_leader(int16_t unit_type, int16_t troop_number, int16_t level, const char* text,
                         const char* second_text) {
  if (leader_type) return;
  if (unit_type <= 0) {
    error_reporter.warn("Barrack %s: the leader order names no unit type; it is dropped.", name);
    return;
  }
  leader_type = unit_type;
  leader_recno = 0;
  troop = troop_number;
  leader_level = level;
  copy_name(leader_name, text);
  copy_name(leader_second_name, second_text);
  if (Place* p = place()) p->spawn_count += 1;
}

void Barrack::add_member(int16_t unit_type, int16_t troop_number, int16_t count, int16_t level) {
  if (member_order_count >= MAX_MEMBER_ORDERS) return;
  if (unit_type <= 0) {
    error_reporter.warn("Barrack %s: a member order names no unit type; it is dropped.", name);
    return;
  }
  // The latest order, leader or member, decides the troop number for everyone still to spawn.
  troop = troop_number;
  member_types[member_order_count] = unit_type;
  member_left[member_order_count] = count;
  member_levels[member_order_count] = level;
  ++member_order_count;
  // The place's count rises by the whole group when the order is taken, not as its units appear.
  if (Place* p = place()) p->spawn_count += count;
}

void Barrack::reset_spawns() {
  const int32_t keep = follow_unit;
  leader_recno = leader_type = leader_level = troop = 0;
  std::memset(leader_name, 0, sizeof leader_name);
  std::memset(leader_second_name, 0, sizeof leader_second_name);
  opening_order = Order();
  member_order_count = 0;
  for (int i = 0; i < MAX_MEMBER_ORDERS; ++i) member_types[i] = member_left[i] = member_levels[i] = 0;
  follow_unit = keep;
}

int Barrack::spawning_count() const {
  int sum = 0;
  // Summing every slot is right because unused slots are kept at zero.
  for (int i = 0; i < MAX_MEMBER_ORDERS; ++i) sum += member_left[i];
  return sum;
}

D3DVECTOR Barrack::spawn_point() const {
  D3DVECTOR at{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, position.z};
  // A box top 888 + 64 = 952 above the position marks a facility that stands on its own z: for z
  // 100 the top is 1052. The tolerance absorbs float rounding. Otherwise the floor under the box
  // centre gives the height.
  if (std::fabs(box.max.z - (position.z + MAP_HEIGHT + 64.0f)) < 0.01f) return at;
  at.z = floor_height(at.x, at.y);
  return at;
}

int32_t Barrack::spawn(int16_t unit_type, int16_t level, bool leader) {
  UnitSpawn s;
  s.unit_type = unit_type;
  const Place* p = place();
  s.nation = p ? p->nation : 0;
  s.world = p ? p->world : nullptr;
  s.troop = troop;
  s.position = spawn_point();
  s.heading = heading;
  s.leader = leader;
  if (leader) {
    s.name = leader_name;
    s.second_name = leader_second_name;
  } else if (unit_lives(follow_unit)) {
    s.follow_unit = follow_unit;
  }
  s.order_type = opening_order.type;
  s.order_priority = opening_order.priority;
  for (int i = 0; i < 4; ++i) s.order_params[i] = opening_order.params[i];
  s.order_duration_ms = opening_order.duration_ms;
  s.level = level;
  return items_imports.spawn_unit(s);
}

void Barrack::drop_head_order() {
  for (int i = 1; i < member_order_count; ++i) {
    member_types[i - 1] = member_types[i];
    member_left[i - 1] = member_left[i];
    member_levels[i - 1] = member_levels[i];
  }
  --member_order_count;
  // The freed last slot is zeroed so that spawning_count does not count its units twice.
  member_types[member_order_count] = member_left[member_order_count] = member_levels[member_order_count] = 0;
}

void Barrack::process() {
  if (!leader_type && !member_order_count) return;
  if (leader_type && !leader_recno) {
    if (!is_area_clear()) return;
    const int32_t recno = spawn(leader_type, leader_level, true);
    // A leader that could not be made would be retried every frame: the orders go.
    if (!recno)
      reset_spawns();
    else
      leader_recno = static_cast<int16_t>(recno);
    return;
  }
  // A leader's death cancels the members still waiting. With member orders alone leader_recno
  // stays 0 and this test is passed over.
  if (leader_recno && !unit_lives(leader_recno)) {
    reset_spawns();
    return;
  }
  // A leader without member orders is cleared on the next call after his spawn, so his members
  // must be ordered before that.
  if (!member_order_count) {
    reset_spawns();
    return;
  }
  if (member_left[0] > 0) {
    if (!is_area_clear()) return;
    spawn(member_types[0], member_levels[0], false);
    // The count drops even if no unit was made, so a failing group runs out instead of blocking
    // the queue.
    --member_left[0];
  } else if (member_order_count > 1) {
    // Dropping an empty group takes a call of its own: a group of 2 with another behind it uses
    // three calls.
    drop_head_order();
  } else {
    reset_spawns();
  }
}
