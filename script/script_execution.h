// The shared state of one script pass: the statement budget that bounds a frame's work, the depth of
// running includes, and the warnings a run gives once per place.
#pragma once

#include <cstdint>

#include "script/script_value.h"

class ScriptNode;

// Statements one pass may run (includes count with their root); a pass that spends them ends where
// it stands and goes on next frame.
inline constexpr int32_t SCRIPT_PASS_BUDGET = 100000;
// Included scripts running inside one another.
inline constexpr int32_t SCRIPT_INCLUDE_DEPTH_MAX = 16;

namespace script_pass {

// Starts a pass when no script runs yet; answers whether this call started it.
bool begin();
void end(bool started);
// Takes one statement from the budget; false (with a warning once for the node's script) when it
// is spent.
bool take(ScriptNode& node);
int32_t statements_left();
// Counts a running include; false when they nest too deep.
bool enter_include();
void leave_include();

}  // namespace script_pass

// "<script file> line <n>: <text>" once for the node on the debug trace.
void script_warn_once(ScriptNode& node, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Copies a value (a text cut at 400 characters).
void copy_script_value(ScriptValue& to, const ScriptValue& from);

// The truth of a value: an integer or real not 0, a text not empty, a vector not (0, 0, 0). Answers
// -1 for a value of no type.
int script_value_truth(const ScriptValue& value);

// A real as a whole number: truncated toward zero, saturated at the 32-bit range, NaN 0.
int32_t script_real_to_int(double value);
