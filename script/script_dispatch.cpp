// The call of a script function: the parameters its argument shape gives, the result stored by the
// function's type, and the table of implementations gathered from the families.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "foundation/error_reporter.h"
#include "foundation/text_format.h"
#include "script/script.h"
#include "script/script_calls.h"
#include "script/script_execution.h"
#include "script/script_families.h"
#include "script/script_function.h"
#include "script/script_function_table.h"
#include "script/script_text_key.h"

namespace {

// The highest function id. The arrays below have one place more, so that an id is its own index
// and place 0 stays empty.
constexpr int32_t FUNCTION_COUNT = 407;
// Handled outside the table of implementations, by its own function below.
constexpr int32_t FORMAT_STRING = 363;

// Every family's table, in one place.
constexpr std::span<const ScriptFunctionEntry> (*families[])() = {
    script_functions_random,
    script_functions_items,
    script_functions_structures,
    script_functions_counters,
    script_functions_game_time,
    script_functions_end_conditions,
    script_functions_scenario,
    script_functions_unit_attributes,
    script_functions_nations,
    script_functions_places,
    script_functions_facilities,
    // Orders, tasks and unit lookups.
    script_functions_orders,
    script_functions_tasks,
    script_functions_unit_lookup,
    // script functions over units
    script_functions_unit_create,
    script_functions_player_control,
    script_functions_interaction,
    script_functions_unit_state,
    script_functions_crews,
    script_functions_teams,
    // message, screen and flow functions
    script_functions_messages,
    script_functions_cut_scene,
};

// `family` keeps the entries as gathered and `in_use` holds those that calls go to, so a replaced
// function can be put back. `said` marks the ids already reported as not built.
struct Registry {
  std::array<ScriptFunctionEntry, FUNCTION_COUNT + 1> family{};
  std::array<ScriptFunctionEntry, FUNCTION_COUNT + 1> in_use{};
  std::array<bool, FUNCTION_COUNT + 1> said{};
  Registry() {
    for (auto list : families)
      for (const ScriptFunctionEntry& e : list()) {
        // Tested before the store: an id outside 1 to 407 would index the wrong place or none, and
        // a second entry for an id would hide the first.
        if (e.id < 1 || e.id > FUNCTION_COUNT || family[size_t(e.id)].function)
          error_reporter.fatal("Script function %d is registered twice or does not exist.", int(e.id));
        family[size_t(e.id)] = e;
      }
    in_use = family;
  }
};

// Built at the first use rather than at program start, so it does not depend on the order in which
// globals of different files are set up.
Registry& registry() {
  static Registry r;
  return r;
}

// Whether the node's kind performs the function: FUNC all but the DIALOG and ACTION functions,
// DIALOG ids 316-322, ACTION ids 323, 324, 326 and 327; CAMERA none.
bool serves(const FuncCall& node, const ScriptFunctionInfo& info) {
  switch (node.kind()) {
    case ScriptNodeKind::func_call:
      return !script_shape_is_own(info);
    case ScriptNodeKind::dialog_call:
      return info.id >= 316 && info.id <= 322;
    case ScriptNodeKind::action_call:
      // DIALOG functions have shapes of their own too, so the lower bound is what keeps 316 to 322
      // out.
      return script_shape_is_own(info) && info.id >= 323;
    default:
      return false;
  }
}

// A call's arguments beyond its form's parameters are read only by "*".
const char* form_of(const FuncCall& node) {
  return node.form();
}

// format_string: the format resolved as a text key, then up to 7 values handed to the formatter
// with their own types.
void format_string(ScriptCall& call) {
  const int written = call.node().statement_count();
  const ScriptValue* second = call.argument(1);
  // The count includes the format, so 2 to 8 arguments mean 1 to 7 values. Outside that range the
  // node keeps the result it had.
  if (written < 2 || written > 8) return;
  // A lone value must be a string or an integer; with two values or more a real is taken as well.
  if (written == 2 && second->type != ScriptValueType::string && second->type != ScriptValueType::integer)
    return;
  const std::string format = call.text(0);
  std::array<TxtArg, 7> args{};
  for (int n = 1; n < written; ++n) {
    const ScriptValue& v = *call.argument(n);
    switch (v.type) {
      case ScriptValueType::integer:
        args[size_t(n - 1)] = TxtArg(v.integer);
        break;
      case ScriptValueType::real:
        args[size_t(n - 1)] = TxtArg(v.real);
        break;
      case ScriptValueType::string:
        args[size_t(n - 1)] = TxtArg(v.text.c_str());
        break;
      default:
        // The place keeps its default argument, so the values after it do not move up.
        break;
    }
  }
  call.answer_text(txt_vformat(format.c_str(), std::span<const TxtArg>(args.data(), size_t(written - 1))));
}

}  // namespace

// Null both for an id out of range and for one without an implementation.
const ScriptFunctionEntry* script_function_entry(int32_t id) {
  if (id < 1 || id > FUNCTION_COUNT) return nullptr;
  const ScriptFunctionEntry& e = registry().in_use[size_t(id)];
  return e.function ? &e : nullptr;
}

// Answers the entry that was in use, which the caller can pass back later to restore it. An entry
// with an id but no function brings back the family's own. An id out of range changes nothing and
// answers an empty entry.
ScriptFunctionEntry replace_script_function(const ScriptFunctionEntry& entry) {
  Registry& r = registry();
  if (entry.id < 1 || entry.id > FUNCTION_COUNT) return {};
  ScriptFunctionEntry& slot = r.in_use[size_t(entry.id)];
  const ScriptFunctionEntry old = slot;
  slot = entry.function ? entry : r.family[size_t(entry.id)];
  return old;
}

// The form has one mark for each parameter. "si" counts 2 parameters however many arguments are
// written; "si*" counts 5 with five written, but still 2 with only one.
ScriptCall::ScriptCall(FuncCall& node, const char* form, int32_t context)
    : node_(node), form_(form ? form : ""), written_(node.statement_count()), context_(context) {
  const size_t length = std::strlen(form_);
  const char* star = std::strchr(form_, '*');
  // "*": the parameters are the arguments written (at least those before the star).
  count_ = star ? std::max(int(star - form_), written_) : int(length);
}

// The star and everything after it read as 'i'. Without a star, a place past the end reads as '0',
// the constant zero.
char ScriptCall::mark(int n) const {
  if (n < 0) return '0';
  const char* star = std::strchr(form_, '*');
  if (star && n >= int(star - form_)) return 'i';
  return n < int(std::strlen(form_)) ? form_[n] : '0';
}

// Maps a parameter to the argument that feeds it. In the form "1sxi" parameter 1 takes the first
// argument and parameter 3 the second, while 0 and 2 take none. Null means a constant, the context
// or an argument that was not written.
const ScriptValue* ScriptCall::argument(int n) const {
  // The constants and the context take no argument.
  const char* star = std::strchr(form_, '*');
  int arg = 0;
  for (int i = 0; i < n; ++i) {
    const char m = star && i >= int(star - form_) ? 'i' : (i < int(std::strlen(form_)) ? form_[i] : '0');
    if (m != '0' && m != '1' && m != 'x') ++arg;
  }
  const char m = mark(n);
  if (m == '0' || m == '1' || m == 'x' || arg >= written_) return nullptr;
  return &node_.statement(arg + 1)->value;
}

ScriptValueType ScriptCall::type(int n) const {
  const ScriptValue* v = argument(n);
  return v ? v->type : ScriptValueType::none;
}

// The marks '1' and 'x' are answered before any argument is looked for. A missing argument gives
// 0, which also serves the mark '0'.
int32_t ScriptCall::integer(int n) const {
  const char m = mark(n);
  if (m == '1') return 1;
  if (m == 'x') return context_;
  const ScriptValue* v = argument(n);
  if (!v) return 0;
  int32_t bits = 0;
  switch (v->type) {
    case ScriptValueType::integer:
      bits = v->integer;
      break;
    case ScriptValueType::real:
      // A real given for a whole number passes its bits, as scripts of the game expect.
      bits = std::bit_cast<int32_t>(v->real);
      // The real 1.0 arrives here as 1065353216, not as 1.
      break;
    default:
      script_warn_once(node_, "%s: argument %d is a %s where a number is read; it runs as 0",
                       script_function_name(node_.function_id), n + 1, script_value_type_name(v->type));
      return 0;
  }
  // The narrow marks keep only the low bits: under 's' 65535 becomes -1, and under 'c' 257 becomes
  // 1.
  if (m == 's') return static_cast<int16_t>(bits & 0xFFFF);
  if (m == 'c') return static_cast<int32_t>(bits & 0xFF);
  return bits;
}

// Under the mark 'f' the number from integer() is converted by value, so 3 gives 3.0. Under other
// marks a real comes as it is and an integer passes its bits, so 1065353216 gives 1.0. Without an
// argument the constant or the context is converted by value.
float ScriptCall::real(int n) const {
  const char m = mark(n);
  const ScriptValue* v = argument(n);
  if (m == 'f' || !v) return static_cast<float>(integer(n));
  if (v->type == ScriptValueType::real) return v->real;
  return std::bit_cast<float>(integer(n));
}

// Numbers are not turned into text: they warn once and read as empty. Only the marks 't' and 'k'
// look the string up as a dialog key; under any other mark it is used as written, cut to the
// longest script string.
std::string ScriptCall::text(int n) const {
  const ScriptValue* v = argument(n);
  if (!v) return {};
  if (v->type != ScriptValueType::string) {
    script_warn_once(node_, "%s: argument %d is a %s where a text is read; it runs as the empty text",
                     script_function_name(node_.function_id), n + 1, script_value_type_name(v->type));
    return {};
  }
  if (mark(n) == 't' || mark(n) == 'k') return resolve_dialog_text(node_, v->text);
  return v->text.substr(0, SCRIPT_STRING_MAX);
}

int32_t ScriptCall::voice(int n) const {
  const ScriptValue* v = argument(n);
  if (!v || v->type != ScriptValueType::string) return 0;
  return dialog_line_of_key(node_, v->text).voice;
}

// The number is converted to the type the node was given when parsed. A node of string type
// ignores it, just as answer_text() ignores a node of number type.
void ScriptCall::answer(int32_t v) {
  ScriptValue& r = node_.value;
  if (r.type == ScriptValueType::real)
    r.real = static_cast<float>(v);
  else if (r.type == ScriptValueType::integer)
    r.integer = v;
}

void ScriptCall::answer_real(float v) {
  ScriptValue& r = node_.value;
  if (r.type == ScriptValueType::real)
    r.real = v;
  else if (r.type == ScriptValueType::integer)
    r.integer = script_real_to_int(v);
}

void ScriptCall::answer_text(std::string_view v) {
  ScriptValue& r = node_.value;
  if (r.type == ScriptValueType::string) r.text.assign(v.substr(0, SCRIPT_STRING_MAX));
}

const ScriptValue& ScriptCall::result() const {
  return node_.value;
}

// A call whose kind does not perform the function returns before anything is stored, so the node
// keeps the value it had.
void FuncCall::call(int32_t context) {
  const ScriptFunctionInfo* info = script_function_info(function_id);
  if (!info || !serves(*this, *info)) return;
  ScriptCall c(*this, form_of(*this), context);
  if (function_id == FORMAT_STRING) return format_string(c);
  if (const ScriptFunctionEntry* e = script_function_entry(function_id)) return e->function(c);
  Registry& r = registry();
  // The mark belongs to the function id, not to the node or script, so a function called from many
  // places is reported once.
  if (!r.said[size_t(function_id)]) {
    r.said[size_t(function_id)] = true;
    error_reporter.note("Script function %s is not built yet: it answers as for an absent record",
                        info->name);
  }
  // At most one of these two takes effect, depending on the node's type: a number becomes 0, a
  // string becomes empty.
  c.answer(0);
  c.answer_text("");
}

// Answers 1 whenever there is nothing to wait for, so a WAIT on such a call does not hang.
// Otherwise the entry's `finished` decides, reading the argument values left by the last
// execute(); they are not evaluated again here.
int FuncCall::poll(int32_t context) {
  const ScriptFunctionInfo* info = script_function_info(function_id);
  if (!info || !serves(*this, *info)) return 1;
  const ScriptFunctionEntry* e = script_function_entry(function_id);
  if (!e || !e->finished) return 1;
  ScriptCall c(*this, form_of(*this), context);
  return e->finished(c);
}
