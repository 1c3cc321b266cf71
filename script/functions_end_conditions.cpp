// End conditions (ids 263-276): the objectives a scenario part declares, kept in the game's 40
// slots, with their HUD rows and interface sounds. A slot number outside 1..40 changes nothing and
// answers 0.
#include <strings.h>

#include "game/end_condition.h"
#include "media/sound_man.h"
#include "script/script_families.h"
#include "script/script_imports.h"

namespace {

// Each handler reads its parameters from the ScriptCall and gives its result through answer(); the
// table at the end ties it to its id. Apart from the add and delete pair, handlers get their
// record from slot(), which has already answered 0 when it returns null, so they just stop.
// Conditions count from 1 but HUD rows from 0, so row calls pass the number less one. The finish
// and enabled setters compare with the stored state first, so a repeated call does not touch the
// row again.
constexpr int16_t FINISH_OPEN = 0, FINISH_WIN = 1, FINISH_LOSE = 2;

// The slot the first parameter names; null (and the answer 0) outside 1..40.
EndCondition* slot(ScriptCall& call) {
  EndCondition* c = script_imports.end_condition(call.integer(0));
  if (!c) call.answer(0);
  return c;
}

void add_end_condition(ScriptCall& call) {
  // A result of 0 or less adds no row and goes to the script unchanged.
  const int32_t n = script_imports.add_end_condition();
  if (n > 0) script_imports.objective_add(n - 1);
  call.answer(n);
}

void del_end_condition(ScriptCall& call) {
  // The count is read before the delete because the row to remove is derived from it: with three
  // conditions, row 2 goes. With none left, neither the list nor the HUD is touched.
  const int32_t count = script_imports.end_condition_count();
  if (count < 1) return call.answer(0);
  script_imports.objective_remove(count - 1);
  call.answer(script_imports.del_end_condition());
}

void set_end_condition_type(ScriptCall& call) {
  if (EndCondition* c = slot(call)) {
    // Only the low 8 bits are kept, so 257 is stored as 1.
    c->type = static_cast<uint8_t>(call.integer(1));
    call.answer(1);
  }
}

void set_end_condition_des(ScriptCall& call) {
  if (EndCondition* c = slot(call)) {
    c->set_description(call.text(1).c_str());
    call.answer(1);
  }
}

void set_end_condition_des_2(ScriptCall& call) {
  if (EndCondition* c = slot(call)) {
    sound_man.play_interface_sound("OBJECTIVE_UPDATE");
    // The text is stored before the row is told to update, so that a row reading it then finds the
    // new one.
    c->set_description(call.text(1).c_str());
    script_imports.objective_update(call.integer(0) - 1);
    call.answer(1);
  }
}

void set_end_condition_territory_link(ScriptCall& call) {
  if (EndCondition* c = slot(call)) {
    c->set_territory_link(call.text(1).c_str());
    call.answer(1);
  }
}

void set_end_condition_finish(ScriptCall& call) {
  EndCondition* c = slot(call);
  if (!c) return;
  const int32_t row = call.integer(0) - 1;
  const std::string state = call.text(1);
  // The answer is 1 before the text is examined, so an unknown state also answers 1 while changing
  // nothing.
  call.answer(1);
  if (strcasecmp(state.c_str(), "WIN") == 0) {
    // Only the same state is filtered out; a lost condition can go straight to won.
    if (c->finish == FINISH_WIN) return;
    c->finish = FINISH_WIN;
    sound_man.play_interface_sound("OBJECTIVE_FINISH");
    script_imports.objective_complete(row);
  } else if (strcasecmp(state.c_str(), "LOSE") == 0) {
    if (c->finish == FINISH_LOSE) return;
    c->finish = FINISH_LOSE;
    script_imports.objective_fail(row);
  } else if (strcasecmp(state.c_str(), "NORMAL") == 0) {
    if (c->finish == FINISH_OPEN) return;
    c->finish = FINISH_OPEN;
    script_imports.objective_push(row);
  }
}

void get_end_condition_finish(ScriptCall& call) {
  if (EndCondition* c = slot(call)) call.answer(c->finish);
}

void set_end_condition_para1(ScriptCall& call) {
  if (EndCondition* c = slot(call)) {
    // Cut to 16 bits: 70000 becomes 4464.
    c->para1 = static_cast<int16_t>(call.integer(1));
    call.answer(1);
  }
}

void set_end_condition_para2(ScriptCall& call) {
  if (EndCondition* c = slot(call)) {
    c->para2 = static_cast<int16_t>(call.integer(1));
    call.answer(1);
  }
}

void set_end_condition_enabled(ScriptCall& call) {
  EndCondition* c = slot(call);
  if (!c) return;
  const int16_t flag = static_cast<int16_t>(call.integer(1));
  call.answer(1);
  // The sound belongs to the step from 0 to nonzero. The flag is stored as given, so going from 1
  // to 2 is silent but still pushes the row.
  if (c->enabled == 0 && flag != 0) sound_man.play_interface_sound("OBJECTIVE_ADD");
  if (c->enabled == flag) return;
  c->enabled = flag;
  if (flag)
    script_imports.objective_push(call.integer(0) - 1);
  else
    script_imports.objective_remove(call.integer(0) - 1);
}

void get_end_condition_enabled(ScriptCall& call) {
  if (EndCondition* c = slot(call)) call.answer(c->enabled);
}

void set_end_condition_gold_award(ScriptCall& call) {
  if (EndCondition* c = slot(call)) {
    c->gold_award = call.integer(1);
    call.answer(c->gold_award);
  }
}

void set_end_condition_experience_award(ScriptCall& call) {
  if (EndCondition* c = slot(call)) {
    c->experience_award = call.integer(1);
    call.answer(c->experience_award);
  }
}

constexpr ScriptFunctionEntry functions[] = {
    {263, add_end_condition},
    {264, del_end_condition},
    {265, set_end_condition_type},
    {266, set_end_condition_des},
    {267, set_end_condition_des_2},
    {268, set_end_condition_territory_link},
    {269, set_end_condition_finish},
    {270, get_end_condition_finish},
    {271, set_end_condition_para1},
    {272, set_end_condition_para2},
    {273, set_end_condition_enabled},
    {274, get_end_condition_enabled},
    {275, set_end_condition_gold_award},
    {276, set_end_condition_experience_award},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_end_conditions() {
  return functions;
}
