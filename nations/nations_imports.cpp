/*
 * Gives every slot a typed placeholder that reports its own name, so that each one can be called
 * before it is connected.
 */
#include "nations/nations_imports.h"

NationsImports::NationsImports() {
  // The lambdas that promise a value contain no return, so import_unset must never come back to
  // them.
  unit_nation = [](int32_t) -> int32_t { import_unset("nations.unit_nation"); };
  unit_is_troop_leader = [](int32_t) -> bool { import_unset("nations.unit_is_troop_leader"); };
  unit_is_in_troop = [](int32_t) -> bool { import_unset("nations.unit_is_in_troop"); };
  unit_count = []() -> int32_t { import_unset("nations.unit_count"); };
  unit_is_deleted = [](int32_t) -> bool { import_unset("nations.unit_is_deleted"); };
  unit_strength_value = [](int32_t) -> float { import_unset("nations.unit_strength_value"); };
  unit_troop_strength = [](int32_t) -> float { import_unset("nations.unit_troop_strength"); };
  unit_set_nation = [](int32_t, int32_t) { import_unset("nations.unit_set_nation"); };
  unit_set_rank = [](int32_t, int32_t) { import_unset("nations.unit_set_rank"); };
  unit_name = [](int32_t) -> const char* { import_unset("nations.unit_name"); };
  unit_type_name = [](int32_t) -> const char* { import_unset("nations.unit_type_name"); };
}

// Built during static initialisation, so other files' static constructors must not rely on it.
NationsImports nations_imports;
