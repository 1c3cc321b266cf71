// Finish, date and time (ids 204-216 and 218). Not built yet: these ids answer as for an absent
// record until their functions are listed here.
#include "script/script_families.h"

std::span<const ScriptFunctionEntry> script_functions_game_time() {
  return {};
}
