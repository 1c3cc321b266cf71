// End conditions (ids 263-276).
#include "script/script_families.h"

std::span<const ScriptFunctionEntry> script_functions_end_conditions() {
  return {};
}
