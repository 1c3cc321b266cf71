// The scenario's counters (ids 219-260, 338, 402): stopwatches, the objective countdown, rescue
// counts, reputation, the citizens, bribes, crates and food, the generals, the training challenges,
// the mission's gold bags and the delay before winning. A setter without its argument sets 0.
#include <strings.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "data/item_res.h"
#include "foundation/frame_clock.h"
#include "game/scenario.h"
#include "items/item_array.h"
#include "items/item_box.h"
#include "script/script_families.h"
#include "script/script_imports.h"

namespace {

// Challenges per attribute; scripts count them from 1, the code from 0.
constexpr int32_t CHALLENGES = 5;

// Without a scenario every counter reads 0 and every setter only answers.
Scenario* scenario() {
  return script_imports.scenario();
}

// Clamps a 64-bit result to the 32-bit range, so a counter at 2147483647 stays there when raised
// instead of turning negative.
int32_t saturated(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// "STRENGTH" 0, "DEXTERITY" 1, "LEADERSHIP" 2, "DEFENSE" 3, any other text 0.
int32_t attribute(const std::string& name) {
  // The order matters: a name's place in this list is the attribute index handed to the challenge
  // tables.
  static const char* const names[] = {"STRENGTH", "DEXTERITY", "LEADERSHIP", "DEFENSE"};
  for (int32_t i = 0; i < 4; ++i)
    if (strcasecmp(name.c_str(), names[i]) == 0) return i;
  // An unknown name is not refused here, so a misspelt attribute reaches the "STRENGTH"
  // challenges.
  return 0;
}

// A counter the scripts set (to the argument) and one they read.
template <int32_t Scenario::*Field>
void set_counter(ScriptCall& call) {
  // The field is a template argument, so each table entry gets a plain function of its own without
  // any captured state. The answer is 1 even when there was no scenario to write to.
  if (Scenario* s = scenario()) s->*Field = call.integer(0);
  call.answer(1);
}
// Ignores any argument; the scripts can only return these counters to 0.
template <int32_t Scenario::*Field>
void reset_counter(ScriptCall& call) {
  if (Scenario* s = scenario()) s->*Field = 0;
  call.answer(1);
}
template <int32_t Scenario::*Field>
void get_counter(ScriptCall& call) {
  const Scenario* s = scenario();
  call.answer(s ? s->*Field : 0);
}

// N picks one of the stopwatches at compile time; the table uses 0, 1 and 2, each with a reset and
// a read.
template <int N>
void reset_count_time(ScriptCall& call) {
  if (Scenario* s = scenario()) s->count_time[N] = 0;
  call.answer(1);
}
template <int N>
void get_count_time(ScriptCall& call) {
  const Scenario* s = scenario();
  call.answer(s ? s->count_time[N] : 0);
}

// 229: no bounds but the 32-bit range.
void add_reputation(ScriptCall& call) {
  // The sum is formed in 64 bits before clamping: 2147483640 plus 100 ends at 2147483647.
  if (Scenario* s = scenario()) s->reputation = saturated(int64_t(s->reputation) + call.integer(0));
  call.answer(1);
}

// 240: the mission's gold bags become real gold: boxes named "k4_goldbag" hold "K4_LGOLDBAG".
void change_mission_gold_to_real_gold(ScriptCall& call) {
  const int16_t gold = item_res.find("K4_LGOLDBAG");
  // Item numbers start at 1 and include size() itself.
  for (int32_t n = 1; n <= item_array.size(); ++n) {
    // The deleted test comes first, so a deleted slot is not fetched at all.
    Item* item = item_array.is_deleted(n) ? nullptr : item_array[n];
    if (!item || item->class_code != ItemArray::CLASS_BOX || strcasecmp(item->name, "k4_goldbag") != 0)
      continue;
    if (Item* box = item->as_box()) static_cast<ItemBox*>(box)->content_type = gold;
    // The new name also marks the box as done: a second call no longer matches it. snprintf cuts
    // the name to the field and ends it.
    std::snprintf(item->name, sizeof item->name, "%s", "K4_Barrels");
  }
  call.answer(1);
}

// 243: 8 bits.
void set_food_can_be_picked(ScriptCall& call) {
  // Only the low 8 bits are kept, so 256 stores 0 and 257 stores 1.
  if (Scenario* s = scenario()) s->food_can_be_picked = uint8_t(call.integer(0));
  call.answer(1);
}

// 248: answers the count before.
void increase_citizen_saved(ScriptCall& call) {
  Scenario* s = scenario();
  if (!s) return call.answer(0);
  const int32_t before = s->citizens_saved;
  // With 5 saved, 6 is stored and 5 is answered; at the 32-bit maximum the count stays put.
  s->citizens_saved = saturated(int64_t(before) + 1);
  call.answer(before);
}

// 249, 250: 16-bit unit numbers.
void add_scenario_general(ScriptCall& call) {
  if (Scenario* s = scenario()) s->add_general(int16_t(call.integer(0)));
  call.answer(1);
}
// Narrows the number just as the adding call does, so the same argument names the same unit in
// both.
void remove_scenario_general(ScriptCall& call) {
  if (Scenario* s = scenario()) s->remove_general(int16_t(call.integer(0)));
  call.answer(1);
}

// The challenge named by the first two parameters; false outside 1..5.
bool challenge(ScriptCall& call, int32_t& a, int32_t& c) {
  a = attribute(call.text(0));
  // Challenge 1 becomes index 0 and 5 becomes 4; an argument of 0 gives -1 and is refused. Both
  // outputs are written even on refusal, so callers must test the result before using them as
  // indexes.
  c = call.integer(1) - 1;
  return c >= 0 && c < CHALLENGES;
}

// 254, 255
void set_challenge_restart_duration(ScriptCall& call) {
  int32_t a = 0, c = 0;
  // Refused before the table is touched, as the index would lie outside it. Here 0 tells the
  // script that nothing was stored.
  if (!challenge(call, a, c)) return call.answer(0);
  *script_imports.challenge_restart(a, c) = uint32_t(call.integer(2));
  call.answer(1);
}
void get_challenge_restart_duration(ScriptCall& call) {
  int32_t a = 0, c = 0;
  // A refused challenge answers 0, which a script cannot tell from a stored duration of 0.
  if (!challenge(call, a, c)) return call.answer(0);
  // Stored unsigned and answered signed, so a value set as -1 reads back as -1.
  call.answer(int32_t(*script_imports.challenge_restart(a, c)));
}

// 256, 257: 8-bit flags, sign-extended.
void set_challenge_flag(ScriptCall& call) {
  int32_t a = 0, c = 0;
  if (!challenge(call, a, c)) return call.answer(0);
  *script_imports.challenge_flag(a, c) = int8_t(call.integer(2));
  call.answer(1);
}
void get_challenge_flag(ScriptCall& call) {
  int32_t a = 0, c = 0;
  if (!challenge(call, a, c)) return call.answer(0);
  // The flag comes back signed: 200 is stored as -56 and answered as -56, while 0 to 127 come back
  // unchanged.
  call.answer(*script_imports.challenge_flag(a, c));
}

// 258, 259
void set_challenge_duration(ScriptCall& call) {
  *script_imports.challenge_duration() = uint32_t(call.integer(0));
  // One duration serves every challenge, so no attribute or number is taken, and nothing here
  // depends on a scenario.
  call.answer(1);
}
void get_challenge_duration(ScriptCall& call) {
  call.answer(int32_t(*script_imports.challenge_duration()));
}

// 260
void battle_is_in_game(ScriptCall& call) {
  call.answer(script_imports.battle_running() ? 1 : 0);
}

// 338: the game clock since the part started.
void get_scenario_passed_real_time(ScriptCall& call) {
  const Scenario* s = scenario();
  // With the clock at 95000 and a part started at 20000 the answer is 75000.
  call.answer(s ? int32_t(frame_clock.game_ms - s->part_start_time) : 0);
}

// 402
void set_delay_before_win(ScriptCall& call) {
  *script_imports.victory_delay() = uint32_t(call.integer(0));
  // The delay is reached through script_imports and not the scenario, so it is stored even when
  // there is no scenario.
  call.answer(1);
}

using S = Scenario;
// Ties each script function id to its handler. Entries sharing a template differ only in the field
// or index given, so a wrong one still compiles and silently reaches another counter. Some
// counters have only one direction here: 227 and 228 can only be set, 238 and 239 only read. No
// entry gives the third value, the wait test that some cut-scene entries carry.
constexpr ScriptFunctionEntry functions[] = {
    {219, set_counter<&S::objective_count_time>},
    {220, get_counter<&S::objective_count_time>},
    {221, reset_count_time<0>},
    {222, get_count_time<0>},
    {223, reset_count_time<1>},
    {224, get_count_time<1>},
    {225, reset_count_time<2>},
    {226, get_count_time<2>},
    {227, set_counter<&S::rescue_count>},
    {228, set_counter<&S::rescue_limit>},
    {229, add_reputation},
    {230, set_counter<&S::reputation>},
    {231, get_counter<&S::reputation>},
    {232, reset_counter<&S::citizens_killed>},
    {233, get_counter<&S::citizens_killed>},
    {234, reset_counter<&S::fcitizens_killed>},
    {235, get_counter<&S::fcitizens_killed>},
    {236, reset_counter<&S::enemies_bribed>},
    {237, get_counter<&S::enemies_bribed>},
    {238, get_counter<&S::bribe_cost>},
    {239, get_counter<&S::gold_crates>},
    {240, change_mission_gold_to_real_gold},
    {241, get_counter<&S::food_crates>},
    {242, get_counter<&S::food_picked>},
    {243, set_food_can_be_picked},
    {244, set_counter<&S::total_food>},
    {245, get_counter<&S::total_food>},
    {246, reset_counter<&S::citizens_saved>},
    {247, get_counter<&S::citizens_saved>},
    {248, increase_citizen_saved},
    {249, add_scenario_general},
    {250, remove_scenario_general},
    {251, get_counter<&S::bribed_kills>},
    {252, reset_counter<&S::houses_burnt>},
    {253, get_counter<&S::houses_burnt>},
    {254, set_challenge_restart_duration},
    {255, get_challenge_restart_duration},
    {256, set_challenge_flag},
    {257, get_challenge_flag},
    {258, set_challenge_duration},
    {259, get_challenge_duration},
    {260, battle_is_in_game},
    {338, get_scenario_passed_real_time},
    {402, set_delay_before_win},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_counters() {
  // The table has static storage, so the returned span stays valid for the whole run.
  return functions;
}
