#include "script/script_function_table.h"

#include <strings.h>

namespace {

constexpr ScriptValueType INT = ScriptValueType::integer;
constexpr ScriptValueType REAL = ScriptValueType::real;
constexpr ScriptValueType STRING = ScriptValueType::string;

constexpr ScriptFunctionInfo functions[] = {
#include "script/script_function_names.inc"
};
static_assert(sizeof(functions) / sizeof(functions[0]) == 407);

}  // namespace

std::span<const ScriptFunctionInfo> script_function_table() {
  return functions;
}

int32_t script_function_id(const char* name, ScriptValueType& result) {
  if (!name) return 0;
  for (const ScriptFunctionInfo& f : functions)
    if (strcasecmp(f.name, name) == 0) {
      result = f.result;
      return f.id;
    }
  return 0;
}

const char* script_function_name(int32_t id) {
  for (const ScriptFunctionInfo& f : functions)
    if (f.id == id) return f.name;
  return nullptr;
}
