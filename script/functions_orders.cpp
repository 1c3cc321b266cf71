// Orders and tasks (ids 323-327): the ACTION calls that queue actions and hand out tasks, and the
// current order of a unit.
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "control/cut_scene_interface.h"
#include "foundation/frame_clock.h"
#include "script/script_calls.h"
#include "script/script_families.h"
#include "script/unit_orders.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

constexpr int32_t GIVE_ORDER = 323;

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

// ---- the ACTION calls ---------------------------------------------------------------------------

// Argument k (1-based) of an ACTION call, read as its value holds it.
int32_t arg(const ScriptCall& call, int k) {
  const ScriptNode* n = call.node().statement(k);
  if (!n) return 0;
  if (n->value.type == ScriptValueType::real) return std::bit_cast<int32_t>(n->value.real);
  return n->value.type == ScriptValueType::integer ? n->value.integer : 0;
}

int32_t action_code(const ScriptCall& call) {
  return static_cast<const ActionCall&>(call.node()).code;
}

void give_order_call(ScriptCall& call) {
  call.answer(give_order(arg(call, 1), action_code(call), int8_t(arg(call, 3) & 0xFF),
                         uint8_t(arg(call, 4) & 0xFF), arg(call, 5), arg(call, 6), arg(call, 7), arg(call, 8),
                         arg(call, 9)));
}

int give_order_finished(ScriptCall& call) {
  return order_finished(arg(call, 1), action_code(call));
}

void stop_all_order_call(ScriptCall& call) {
  call.answer(stop_all_order(arg(call, 1)));
}

void get_curr_order_call(ScriptCall& call) {
  call.answer(get_curr_order(call.integer(0)));
}

void give_task_call(ScriptCall& call) {
  call.answer(give_task(arg(call, 1), action_code(call), int8_t(arg(call, 3) & 0xFF), arg(call, 4),
                        arg(call, 5), arg(call, 6), arg(call, 7)));
}

void give_team_task_call(ScriptCall& call) {
  call.answer(give_team_task(arg(call, 1), action_code(call), int8_t(arg(call, 3) & 0xFF), arg(call, 4),
                             arg(call, 5), arg(call, 6), arg(call, 7)));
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

constexpr ScriptFunctionEntry functions[] = {
    {GIVE_ORDER, give_order_call, give_order_finished},
    {324, stop_all_order_call},
    {325, get_curr_order_call},
    {326, give_task_call},
    {327, give_team_task_call},
};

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

int32_t order_finished(int32_t unit, int32_t type) {
  Unit* u = unit_array[unit];
  if (!u || !u->action_queue) return 1;
  UnitActionQueue& q = *u->action_queue;
  if (!cut_scene_interface.is_active()) {
    if (q.current.type == type) {
      q.end_current(*u);
      return 1;
    }
    for (int32_t n = q.size(); n >= 1; --n)
      if (q[n].type == type) {
        q.del(n);
        return 1;
      }
  }
  return q.has_type(type) ? 0 : 1;
}

std::span<const ScriptFunctionEntry> script_functions_orders() {
  return functions;
}
