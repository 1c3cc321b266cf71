// The 407 script functions by id, name and result type.
#pragma once

#include <cstdint>
#include <span>

#include "script/script_value.h"

struct ScriptFunctionInfo {
  int32_t id;
  const char* name;
  ScriptValueType result;
};

// Every function once, roughly in id order.
std::span<const ScriptFunctionInfo> script_function_table();

// The id of a function name, case ignored, with its result type in `result`; 0 when unknown
// (`result` untouched).
int32_t script_function_id(const char* name, ScriptValueType& result);
// The name of an id, or null.
const char* script_function_name(int32_t id);
