// What a script function sees of its call, and how a family source registers its functions.
//
// A script function is a plain function `void f(ScriptCall& call)`: it reads its parameters in the
// order of its argument shape (script_function_table.h) and answers through the call. A family
// source (script/functions_<family>.cpp) lists its functions in a table and hands it out through its
// function declared in script/script_families.h; script_functions.cpp gathers the families. An id no
// family serves answers as for an absent record (0, 0.0 or the empty text) and says so once on the
// debug trace.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "script/script_value.h"

class FuncCall;

class ScriptCall {
 public:
  // `form` is the argument shape of the form chosen by the argument count.
  ScriptCall(FuncCall& node, const char* form, int32_t context);

  // Parameters of the chosen form (format_string: the arguments written).
  int count() const { return count_; }
  // Parameter n (0-based) as a whole number: i the argument's 32 bits (a real's bits as they are), s
  // and c its low 16 or 8 bits (sign-extended and unsigned), 0 and 1 the constants, x the context. A
  // parameter beyond the arguments written is 0.
  int32_t integer(int n) const;
  // Parameter n as a real: f the integer converted; any other mark the argument's 32 bits read as a
  // real (an integer's bits as they are). 0.0 when not written.
  float real(int n) const;
  // Parameter n as a text: t a text key resolved through the script's dialog text, i the argument's
  // text. A number given for a text is the empty text, with a warning once for the call site.
  std::string text(int n) const;
  // k: the voice of the dialog line the key names; 0 when none.
  int32_t voice(int n) const;
  // The type of the argument written at parameter n (none when not written or a constant).
  ScriptValueType type(int n) const;
  // The argument value written at parameter n; null when not written.
  const ScriptValue* argument(int n) const;
  // The run's context: the unit's record number, 0 without one.
  int32_t context() const { return context_; }
  // The call site, for warnings.
  FuncCall& node() const { return node_; }

  // The result, stored in the call's value by the function's result type (an integer answer of a
  // real function becomes that number as a real; a real answer of an integer function is cut toward
  // zero and saturated).
  void answer(int32_t v);
  void answer_real(float v);
  void answer_text(std::string_view v);
  // The result as it stands (a string function overwrites its text).
  const ScriptValue& result() const;

 private:
  char mark(int n) const;
  FuncCall& node_;
  const char* form_;
  int count_;
  int written_;
  int32_t context_;
};

using ScriptFunction = void (*)(ScriptCall& call);
// The finished test of a function that holds a WAIT: non-zero once the call counts as finished.
using ScriptFinishedTest = int (*)(ScriptCall& call);

struct ScriptFunctionEntry {
  int32_t id;
  ScriptFunction function;
  ScriptFinishedTest finished = nullptr;  // null: finished at once
};

// The implementation of an id: its entry, or null when no family serves it yet.
const ScriptFunctionEntry* script_function_entry(int32_t id);
// For tests: puts an entry in place of an id's implementation (a null function restores the
// family's); answers the entry it replaced.
ScriptFunctionEntry replace_script_function(const ScriptFunctionEntry& entry);
