// Orders and tasks by record number: the one body behind the script calls and the unit AI.
#include "units/unit_orders.h"

#include <memory>
#include <vector>

#include "foundation/frame_clock.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

UnitActionQueue& queue_of(Unit& u) {
  if (!u.action_queue) u.action_queue = std::make_unique<UnitActionQueue>();
  return *u.action_queue;
}

// Both have a task and they differ.
bool other_tasks(const Unit& a, const Unit& b) {
  return a.task.code != 0 && b.task.code != 0 && a.task.code != b.task.code;
}

bool has_target(const Unit& u) {
  return u.target_recno != 0;
}

bool current_type_is(const Unit& u, int32_t type) {
  return u.action_queue && u.action_queue->current.type == type;
}

bool is_siege_weapon(const Unit& u) {
  const UnitType* t = unit_res[u.unit_type];
  return t && t->unit_class == UNIT_SIEGE_WEAPON;
}

uint32_t expiry_after(int32_t time_ms) {
  return frame_clock.game_ms + uint32_t(time_ms);
}

// The troop's members from the last to the first (a copy: giving orders may change the troop).
std::vector<int32_t> members_last_first(const Unit* leader) {
  if (!leader || !leader->troop) return {};
  return {leader->troop->members.rbegin(), leader->troop->members.rend()};
}

int32_t give_task_to(int32_t unit, int32_t code, int8_t priority, int32_t p1, int32_t p2, int32_t p3,
                     int32_t time_ms, bool whole_troop) {
  Unit* u = unit_array[unit];
  if (!u) return 0;
  UnitTask t;
  t.init(code, priority, p1, p2, p3, time_ms ? expiry_after(time_ms) : 0);
  u->set_task(t);
  if (whole_troop)
    for (int32_t m : members_last_first(u->get_leader()))
      if (Unit* member = unit_array[m]) member->set_task(t);
  return 1;
}

}  // namespace

int32_t give_order(int32_t unit, int32_t type, int8_t priority, uint8_t troop, int32_t p1, int32_t p2,
                   int32_t p3, int32_t p4, int32_t time_ms) {
  Unit* u = unit_array[unit];
  if (!u) return 0;
  UnitActionQueue& q = queue_of(*u);
  Unit* leader = u->get_leader();
  // A formation is followed once: when a member already follows it, only this unit is told.
  if (type == UnitAction::FOLLOW_FORMATION && troop)
    for (int32_t m : members_last_first(leader)) {
      const Unit* member = unit_array[m];
      if (member && member->action_queue && member->action_queue->has_type(UnitAction::FOLLOW_FORMATION)) {
        troop = 0;
        break;
      }
    }
  const uint32_t expiry = expiry_after(time_ms);
  q.add(*u, type, priority, p1, p2, p3, p4, expiry, 0, 0);
  if (!troop && type != UnitAction::APPROACH_ENEMY) return 1;
  if (!leader) return 1;
  // One below the unit's; the lowest priority stays the lowest rather than wrapping to the highest.
  const int8_t lower = priority == INT8_MIN ? INT8_MIN : int8_t(priority - 1);
  const bool approach = type == UnitAction::APPROACH_ENEMY;
  for (int32_t m : members_last_first(leader)) {
    Unit* member = unit_array[m];
    if (!member || other_tasks(*leader, *member)) continue;
    if (type == UnitAction::FOLLOW_FORMATION && is_siege_weapon(*member)) continue;
    if (approach && (has_target(*member) || current_type_is(*member, UnitAction::APPROACH_ENEMY))) continue;
    queue_of(*member).add(*member, type, lower, p1, p2, p3, p4, expiry, 1, u->recno);
  }
  // The leader itself, unless it is the unit.
  if (leader == u || type == UnitAction::FOLLOW_FORMATION || other_tasks(*leader, *u)) return 1;
  if (approach && (has_target(*leader) || current_type_is(*leader, UnitAction::APPROACH_ENEMY))) return 1;
  queue_of(*leader).add(*leader, type, lower, p1, p2, p3, p4, expiry, 1, u->recno);
  return 1;
}

int32_t stop_all_order(int32_t unit) {
  Unit* u = unit_array[unit];
  if (!u) return 0;
  if (u->action_queue) {
    if (u->action_queue->current.type) u->action_queue->end_current(*u);
    u->action_queue.reset();
    u->reset_path();
  }
  return 1;
}

int32_t get_curr_order(int32_t unit) {
  const Unit* u = unit_array[unit];
  return u && u->action_queue ? u->action_queue->current.type : 0;
}

int32_t give_task(int32_t unit, int32_t code, int8_t priority, int32_t p1, int32_t p2, int32_t p3,
                  int32_t time_ms) {
  return give_task_to(unit, code, priority, p1, p2, p3, time_ms, code == UnitTask::RETREAT && p2 == 1);
}

int32_t give_team_task(int32_t unit, int32_t code, int8_t priority, int32_t p1, int32_t p2, int32_t p3,
                       int32_t time_ms) {
  return give_task_to(unit, code, priority, p1, p2, p3, time_ms, true);
}
