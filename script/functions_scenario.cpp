// Scenario flags, stage, mode, texts, saving and pause (ids 277-292, 315, 330, 331), kept with the
// current part.
#include <string>

#include "foundation/frame_clock.h"
#include "game/scenario.h"
#include "script/script_calls.h"
#include "script/script_execution.h"
#include "script/script_families.h"
#include "script/script_function_table.h"
#include "script/script_imports.h"

namespace {

// Script calls that read and change scenario state. Each handler takes its arguments from the
// ScriptCall by position, passes the work to script_imports, Scenario or the current part, and
// leaves its result through answer. Most setters answer 1 even when there was nothing to change,
// so a script cannot use that as proof of success. The pause is the exception to this one-step
// pattern: it only records an end time, which a second function compares with the game clock.
constexpr int32_t SCENARIO_FLAGS = 0, EVENT_FLAGS = 1, EVENT_FLAGS_2 = 2, EVENT_FLAGS_3 = 3;

// The end of the pause, on the game clock: one for all scripts.
uint32_t pause_end = 0;

// A flag number outside 1..32 names no bit: it changes nothing and reads 0.
bool flag_in_range(ScriptCall& call) {
  const int32_t n = call.integer(0);
  if (n >= 1 && n <= 32) return true;
  script_warn_once(call.node(), "%s: flag %d is outside 1 to 32; nothing is changed or read",
                   script_function_name(call.node().function_id), int(n));
  return false;
}

// WORD picks the flag word at compile time, so one body serves ids 277, 279, 282 and 284. A
// refused flag number still answers 1.
template <int32_t WORD>
void set_flag(ScriptCall& call) {
  // Any value other than 0 sets the flag; its neighbours stay.
  if (flag_in_range(call)) script_imports.set_flag_bit(WORD, call.integer(0), call.integer(1) != 0 ? 1 : 0);
  call.answer(1);
}

// The range check runs first, so flag 33 gives a warning and 0 without a lookup.
template <int32_t WORD>
void get_flag(ScriptCall& call) {
  call.answer(flag_in_range(call) ? script_imports.get_flag_bit(WORD, call.integer(0)) : 0);
}

void reset_scenario_event_bit_flag(ScriptCall& call) {
  script_imports.reset_event_flags();
  call.answer(1);
}

// Null both without a scenario and without a current part.
ScenarioPart* current_part() {
  Scenario* s = script_imports.scenario();
  return s ? s->current_part() : nullptr;
}

void set_scenario_stage(ScriptCall& call) {
  if (ScenarioPart* part = current_part()) part->stage = call.integer(0);
  call.answer(1);
}

void get_scenario_stage(ScriptCall& call) {
  const ScenarioPart* part = current_part();
  // A script cannot tell stage 0 from having no part.
  call.answer(part ? part->stage : 0);
}

void set_scenario_mode(ScriptCall& call) {
  if (Scenario* s = script_imports.scenario()) s->set_mode(Scenario::mode_by_name(call.text(0).c_str()));
  call.answer(1);
}

void set_scenario_name(ScriptCall& call) {
  Scenario::set_name(current_part(), call.text(0).c_str());
  call.answer(1);
}

void set_scenario_description(ScriptCall& call) {
  Scenario::set_description(current_part(), call.text(0).c_str());
  call.answer(1);
}

void backup_bit_flag(ScriptCall& call) {
  script_imports.backup_flags();
  call.answer(1);
}

void restore_bit_flag(ScriptCall& call) {
  script_imports.restore_flags();
  call.answer(1);
}

void pause_script(ScriptCall& call) {
  // A later pause replaces the end of an earlier one, whichever script set it. The unsigned sum
  // may wrap.
  pause_end = frame_clock.game_ms + static_cast<uint32_t>(call.integer(0));
  call.answer(1);
}

// Finished once the game clock has passed the pause's end.
int pause_passed(ScriptCall&) {
  // The signed difference keeps the order right across a clock wrap: 21 ms set at 0xFFFFFFF0 ends
  // at 5, the difference starts at -21 and turns positive at 6. This holds for spans below 2^31
  // ms. Equality still counts as waiting.
  return static_cast<int32_t>(frame_clock.game_ms - pause_end) > 0 ? 1 : 0;
}

// Saves under the script's name; answers 0 when nothing was saved.
void save_game(ScriptCall& call) {
  const std::string name = call.text(0), title = call.text(1);
  call.answer(script_imports.save_game(name.c_str(), title.c_str(), call.integer(2)));
}

void set_stop_unit_process_flag(ScriptCall& call) {
  // Only the low 8 bits are kept, so 256 arrives as 0.
  script_imports.set_stop_unit_process(static_cast<uint8_t>(call.integer(0)));
  call.answer(1);
}

// Only 330 has a second function, the test for the pause's end.
constexpr ScriptFunctionEntry functions[] = {
    {277, set_flag<SCENARIO_FLAGS>},
    {278, get_flag<SCENARIO_FLAGS>},
    {279, set_flag<EVENT_FLAGS>},
    {280, get_flag<EVENT_FLAGS>},
    {281, reset_scenario_event_bit_flag},
    {282, set_flag<EVENT_FLAGS_2>},
    {283, get_flag<EVENT_FLAGS_2>},
    {284, set_flag<EVENT_FLAGS_3>},
    {285, get_flag<EVENT_FLAGS_3>},
    {286, set_scenario_stage},
    {287, get_scenario_stage},
    {288, set_scenario_mode},
    {289, set_scenario_name},
    {290, set_scenario_description},
    {291, backup_bit_flag},
    {292, restore_bit_flag},
    {315, save_game},
    {330, pause_script, pause_passed},
    {331, set_stop_unit_process_flag},
};

}  // namespace

// The span views a static table, so it stays valid after the return.
std::span<const ScriptFunctionEntry> script_functions_scenario() {
  return functions;
}
