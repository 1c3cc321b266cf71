// The 407 script functions by id, name and result type.
#pragma once

#include <cstdint>
#include <span>

#include "script/script_value.h"

// The argument shapes: one letter a parameter, in order. i the argument's value; s its low 16 bits;
// c its low 8 bits; f the integer converted to a real; t a text key resolved through the script's
// dialog text; k the voice of the dialog line a key names; 0 and 1 constants the call supplies; x the
// run's context; * every further argument as it is. "A|B": two forms chosen by the argument count.
// "D": a DIALOG or ACTION function, which does nothing in a FUNC call.
struct ScriptFunctionInfo {
  int32_t id;
  const char* name;
  ScriptValueType result;
  const char* shape;
};

// Every function once, roughly in id order.
std::span<const ScriptFunctionInfo> script_function_table();

// The id of a function name, case ignored, with its result type in `result`; 0 when unknown
// (`result` untouched).
int32_t script_function_id(const char* name, ScriptValueType& result);
// The name of an id, or null.
const char* script_function_name(int32_t id);
// The shape of the form a call with `written` arguments takes (one of "A|B", or the only one).
const char* script_call_form(const ScriptFunctionInfo& info, int written);
// The script arguments a form reads (its marks other than 0, 1 and x; "*" none beyond).
int script_form_reads(const char* form);
// A DIALOG or ACTION function, whose call node reads its own arguments.
bool script_shape_is_own(const ScriptFunctionInfo& info);
// The entry of an id, or null.
const ScriptFunctionInfo* script_function_info(int32_t id);
