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

// The handlers take unit, action and parameters out of a script call and pass them to the order
// and task functions, whose result becomes the answer. ACTION calls are read from the call's
// syntax node, while the query for the current order uses the ordinary argument list. After an
// order is given, order_finished is asked about the same unit and action code; outside a cut
// scene, that question itself ends or removes a matching order.
constexpr int32_t GIVE_ORDER = 323;

// ---- the ACTION calls ---------------------------------------------------------------------------

// Argument k (1-based) of an ACTION call, read as its value holds it.
int32_t arg(const ScriptCall& call, int k) {
  const ScriptNode* n = call.node().statement(k);
  if (!n) return 0;
  // A real is passed on as its raw bits and not rounded: 1.0 arrives as 1065353216. A missing
  // argument or one of another type counts as 0.
  if (n->value.type == ScriptValueType::real) return std::bit_cast<int32_t>(n->value.real);
  return n->value.type == ScriptValueType::integer ? n->value.integer : 0;
}

int32_t action_code(const ScriptCall& call) {
  // The cast is unchecked, so this may be used only by handlers whose node is an ActionCall.
  return static_cast<const ActionCall&>(call.node()).code;
}

void give_order_call(ScriptCall& call) {
  // Argument 2 is not read, as the type comes from action_code. Arguments 3 and 4 are cut to a
  // byte: 255 becomes -1 in the signed third but stays 255 in the fourth.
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

constexpr ScriptFunctionEntry functions[] = {
    {GIVE_ORDER, give_order_call, give_order_finished},
    {324, stop_all_order_call},
    {325, get_curr_order_call},
    {326, give_task_call},
    {327, give_team_task_call},
};

}  // namespace

int32_t order_finished(int32_t unit, int32_t type) {
  Unit* u = unit_array[unit];
  // A missing unit or queue counts as finished, so a script does not wait for it.
  if (!u || !u->action_queue) return 1;
  UnitActionQueue& q = *u->action_queue;
  if (!cut_scene_interface.is_active()) {
    if (q.current.type == type) {
      q.end_current(*u);
      return 1;
    }
    // The search runs from the back, so of several waiting orders of this type only the last is
    // removed.
    for (int32_t n = q.size(); n >= 1; --n)
      if (q[n].type == type) {
        q.del(n);
        return 1;
      }
  }
  // Reached in a cut scene, where the order is left to run its course and the answer stays 0 while
  // the queue holds it, or when nothing matched above.
  return q.has_type(type) ? 0 : 1;
}

std::span<const ScriptFunctionEntry> script_functions_orders() {
  return functions;
}
