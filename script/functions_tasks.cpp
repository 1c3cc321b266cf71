// Tasks (ids 161-167): the task that applies to a unit (its own, else its troop leader's), its
// parameters and state word, clearing tasks, and names packed into order parameters.
#include <string>

#include "script/script_families.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_queries.h"

namespace {

Unit* unit_of(const ScriptCall& call, int n) {
  return unit_array[call.integer(n)];
}

void string_to_order_para(ScriptCall& call) {
  call.answer(::string_to_order_para(call.text(0), call.integer(1)));
}

// A member without a task of its own follows its leader's, and takes the leader's track along,
// except while the leader moves under the command mode.
void get_curr_task(ScriptCall& call) {
  call.answer(::get_curr_task(call.integer(0)));
}

void get_curr_task_para(ScriptCall& call) {
  call.answer(::get_curr_task_para(call.integer(0), call.integer(1)));
}

void get_curr_task_state(ScriptCall& call) {
  Unit* u = unit_of(call, 0);
  const UnitTask* t = u ? applying_task(*u) : nullptr;
  call.answer(t ? t->state : 0);
}

// Only the unit's own state word changes, also when the task it follows is its leader's.
void set_curr_task_state(ScriptCall& call) {
  Unit* u = unit_of(call, 0);
  if (!u || !applying_task(*u)) return call.answer(0);
  u->task.state = call.integer(1);
  call.answer(1);
}

void stop_curr_task(ScriptCall& call) {
  call.answer(::stop_curr_task(call.integer(0)));
}

void stop_all_team_task(ScriptCall& call) {
  const int32_t team = call.integer(0);
  for (int32_t r = 1; r <= unit_array.size(); ++r)
    if (Unit* u = unit_array[r]; u && u->team_id == team) u->clear_task();
  call.answer(1);
}

constexpr ScriptFunctionEntry functions[] = {
    {161, string_to_order_para}, {162, get_curr_task},  {163, get_curr_task_para}, {164, get_curr_task_state},
    {165, set_curr_task_state},  {166, stop_curr_task}, {167, stop_all_team_task},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_tasks() {
  return functions;
}
