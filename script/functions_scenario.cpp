// Scenario flags, stage, mode, texts, saving and pause (ids 277-292, 315, 330, 331).
#include "script/script_families.h"

std::span<const ScriptFunctionEntry> script_functions_scenario() {
  return {};
}
