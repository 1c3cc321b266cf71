// Random numbers (id 1; the weather, gate and wall functions of the family are not built yet).
#include "foundation/misc.h"
#include "script/script_families.h"

namespace {

// 0 to n - 1 from the shared generator.
void random_number(ScriptCall& call) {
  call.answer(misc.random(call.integer(0)));
}

constexpr ScriptFunctionEntry functions[] = {
    {1, random_number},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_random() {
  return functions;
}
