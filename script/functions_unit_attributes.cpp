// Unit attributes and counters (id 63 so far).
#include "script/script_families.h"

namespace {

// The context's unit: 0 when the script runs without one (a scenario script).
void get_character_recno(ScriptCall& call) {
  call.answer(call.integer(0));
}

constexpr ScriptFunctionEntry functions[] = {
    {63, get_character_recno},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_unit_attributes() {
  return functions;
}
