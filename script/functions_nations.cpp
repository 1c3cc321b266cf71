// Nations and territories (ids 201-203 and 397): how one nation likes another, their relation, and
// the owner of a named territory. Nations are named by their "NATION" code, case ignored.
#include <string>

#include "foundation/misc.h"
#include "game/territory_array.h"
#include "nations/nation_array.h"
#include "script/script_families.h"

namespace {

// The live nation of parameter n's code, or null.
Nation* nation_of(const ScriptCall& call, int n) {
  const std::string code = call.text(n);
  return nation_array[nation_array.find_by_code(code.c_str())];
}

// How much nation a likes nation b, as given; b's view of a stays.
void set_nation_friendship(ScriptCall& call) {
  Nation* a = nation_of(call, 0);
  Nation* b = nation_of(call, 1);
  if (!a || !b) return call.answer(0);
  a->set_relation_value(b->recno, call.integer(2));
  call.answer(1);
}

// The relation of a and b, on both sides, under the nations' rules (a young cease-fire holds). A
// status that is none of 0..5 answers 0.
void set_relation_status(ScriptCall& call) {
  Nation* a = nation_of(call, 0);
  Nation* b = nation_of(call, 1);
  const int32_t status = call.integer(2);
  if (!a || !b || status < RELATION_WAR || status > RELATION_SCRIPTED) return call.answer(0);
  a->set_relation_status(b->recno, status, false);
  call.answer(1);
}

// The strength follows the units: a live nation answers 1 and nothing changes.
void set_nation_military_strength(ScriptCall& call) {
  Nation* a = nation_of(call, 0);
  if (!a) return call.answer(0);
  a->set_military_strength(call.integer(1));
  call.answer(1);
}

// The owner of a territory: a live nation, -1 for "Neutral", else 0; a new intrusion is timed afresh.
// A name that matches no territory changes nothing.
void set_territory_nation(ScriptCall& call) {
  const std::string name = call.text(0);
  const std::string code = call.text(1);
  int owner = nation_array.find_by_code(code.c_str());
  if (!owner && Misc::equal_nocase(code.c_str(), "Neutral")) owner = -1;
  if (Territory* t = territory_array[territory_array.find_by_name(name.c_str())]) {
    t->nation = owner;
    t->occupied = 0;
  }
  call.answer(1);
}

constexpr ScriptFunctionEntry functions[] = {
    {201, set_nation_friendship},
    {202, set_relation_status},
    {203, set_nation_military_strength},
    {397, set_territory_nation},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_nations() {
  return functions;
}
