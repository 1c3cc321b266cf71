/*
 * Looks up script functions in a constant table, by name or id, and picks the argument shape for a
 * call. Shapes with two forms are cut into separate strings on first use and kept until the
 * program ends, so the returned pointers stay valid.
 */
#include "script/script_function_table.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace {

constexpr ScriptValueType INT = ScriptValueType::integer;
constexpr ScriptValueType REAL = ScriptValueType::real;
constexpr ScriptValueType STRING = ScriptValueType::string;

constexpr ScriptFunctionInfo functions[] = {
#include "script/script_function_names.inc"
};
// The bound 407 in the id checks and the 408 places in SplitForms rest on this size.
static_assert(sizeof(functions) / sizeof(functions[0]) == 407);

// The functions whose form ignores the usual rule (a count equal to what the first form reads):
// they take their first form for one argument or more.
constexpr int32_t START_KILL_INTERFACE = 366;
constexpr int32_t START_KILL_INTERFACE_2 = 369;

// The two forms of each function with a "|", split once.
struct SplitForms {
  // Indexed directly by id, so place 0 stays empty, as do those of functions with a single form.
  std::string first[408], second[408];
  SplitForms() {
    for (const ScriptFunctionInfo& f : functions) {
      const char* bar = std::strchr(f.shape, '|');
      if (!bar) continue;
      first[f.id].assign(f.shape, size_t(bar - f.shape));
      second[f.id] = bar + 1;
    }
  }
};

const SplitForms& split_forms() {
  static const SplitForms forms;
  return forms;
}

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
  const ScriptFunctionInfo* f = script_function_info(id);
  return f ? f->name : nullptr;
}

const ScriptFunctionInfo* script_function_info(int32_t id) {
  // The table is in id order from 1.
  if (id >= 1 && id <= 407 && functions[id - 1].id == id) return &functions[id - 1];
  // Reached when an entry does not stand at its id's place, or the id is unknown.
  for (const ScriptFunctionInfo& f : functions)
    if (f.id == id) return &f;
  return nullptr;
}

int script_form_reads(const char* form) {
  int n = 0;
  // Stops at the bar: "is0|iss" gives 2, as i and s count and the constant 0 does not.
  for (const char* c = form; *c && *c != '|'; ++c)
    if (*c != '0' && *c != '1' && *c != 'x' && *c != '*') ++n;
  return n;
}

bool script_shape_is_own(const ScriptFunctionInfo& info) {
  return info.shape[0] == 'D';
}

const char* script_call_form(const ScriptFunctionInfo& info, int written) {
  // The id check also guards the array indexing below.
  if (!std::strchr(info.shape, '|') || info.id < 1 || info.id > 407) return info.shape;
  const SplitForms& forms = split_forms();
  const std::string& first = forms.first[info.id];
  // With "i|is", one written argument equals the first form's count and takes "i"; none, or two
  // and more, take "is".
  bool take_first;
  if (info.id == START_KILL_INTERFACE || info.id == START_KILL_INTERFACE_2)
    take_first = written >= 1;
  else
    take_first = written == script_form_reads(first.c_str());
  return take_first ? first.c_str() : forms.second[info.id].c_str();
}
