// Tasks (ids 161-167): the task that applies to a unit (its own, else its troop leader's), its
// parameters and state word, clearing tasks, and names packed into order parameters.
#include <string>

#include "script/script_families.h"
#include "units/unit.h"
#include "units/unit_array.h"

namespace {

// The unit's own task when it has one, else its leader's; null when neither.
const UnitTask* applying_task(Unit& u) {
  if (u.task.code != 0) return &u.task;
  Unit* leader = u.get_leader();
  return leader ? &leader->task : nullptr;
}

Unit* unit_of(const ScriptCall& call, int n) {
  return unit_array[call.integer(n)];
}

// Characters 4(word - 1) + 1 to 4 word of the name, four to a word from the high byte down, each
// taken as a signed byte and OR-ed in (so a character above 127 also sets the bytes above it).
void string_to_order_para(ScriptCall& call) {
  const std::string name = call.text(0);
  const int32_t word = call.integer(1);
  if (word < 1 || word > 3) return call.answer(0);
  uint32_t packed = 0;
  for (size_t i = size_t(word - 1) * 4; i < size_t(word) * 4 && i < name.size(); ++i)
    packed |= uint32_t(int32_t(static_cast<int8_t>(name[i]))) << (8 * (3 - i % 4));
  call.answer(int32_t(packed));
}

// A member without a task of its own follows its leader's, and takes the leader's track along,
// except while the leader moves under the command mode.
void get_curr_task(ScriptCall& call) {
  Unit* u = unit_of(call, 0);
  if (!u) return call.answer(0);
  if (u->task.code != 0) return call.answer(u->task.code);
  const Unit* leader = u->get_leader();
  if (leader && leader->task.code != UnitTask::RTS_MOVE_TO) {
    u->track_recno = leader->track_recno;
    return call.answer(leader->task.code);
  }
  call.answer(u->task.code);
}

void get_curr_task_para(ScriptCall& call) {
  Unit* u = unit_of(call, 0);
  const UnitTask* t = u ? applying_task(*u) : nullptr;
  switch (t ? call.integer(1) : 0) {
    case 1:
      return call.answer(t->param1);
    case 2:
      return call.answer(t->param2);
    case 3:
      return call.answer(t->param3);
    default:
      return call.answer(0);
  }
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
  Unit* u = unit_of(call, 0);
  if (!u) return call.answer(0);
  u->clear_task();
  call.answer(1);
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
