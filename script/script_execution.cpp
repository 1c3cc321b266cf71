/*
 * Keeps the statement budget and include depth of a running script pass in file-level variables,
 * beside helpers for warnings and values. A caller keeps the answer of begin() and hands it to
 * end(), with take() asked for each statement in between. A nested begin() answers false and
 * leaves the counters alone, so inner runs draw on the budget of the outer pass.
 */
#include "script/script_execution.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "foundation/error_reporter.h"
#include "script/script.h"

namespace {

bool running = false;
int32_t left = 0;
int32_t include_depth = 0;

std::string script_file(ScriptNode& node) {
  Script* root = node.root();
  if (!root) return "(script)";
  return root->file_name.empty() ? root->name() : root->file_name;
}

}  // namespace

namespace script_pass {

bool begin() {
  if (running) return false;
  running = true;
  left = SCRIPT_PASS_BUDGET;
  include_depth = 0;
  return true;
}

void end(bool started) {
  // A nested caller passes false here, which keeps the outer pass open.
  if (started) running = false;
}

bool take(ScriptNode& node) {
  if (left > 0) {
    --left;
    return true;
  }
  Script* root = node.root();
  // The flag sits on the root script, so several nodes of one script that find the budget spent
  // give one warning between them.
  if (root && !root->budget_warned) {
    root->budget_warned = true;
    error_reporter.note("%s line %d: the script ran %d statements in one frame; it goes on next frame",
                        script_file(node).c_str(), int(node.line), int(SCRIPT_PASS_BUDGET));
  }
  return false;
}

int32_t statements_left() {
  return left;
}

bool enter_include() {
  // A refused entry is not counted, so leave_include() belongs only after a true answer.
  if (include_depth >= SCRIPT_INCLUDE_DEPTH_MAX) return false;
  ++include_depth;
  return true;
}

void leave_include() {
  --include_depth;
}

}  // namespace script_pass

void script_warn_once(ScriptNode& node, const char* format, ...) {
  if (node.warned) return;
  node.warned = true;
  char text[400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  error_reporter.note("%s line %d: %s", script_file(node).c_str(), int(node.line), text);
}

void copy_script_value(ScriptValue& to, const ScriptValue& from) {
  switch (from.type) {
    case ScriptValueType::integer:
      to.set_integer(from.integer);
      break;
    case ScriptValueType::real:
      to.set_real(from.real);
      break;
    case ScriptValueType::string:
      if (from.text.size() > SCRIPT_STRING_MAX)
        to.set_text(from.text);
      else {
        to.type = ScriptValueType::string;
        to.text = from.text;
      }
      break;
    case ScriptValueType::vector:
      to.set_vector(from.vector);
      break;
    case ScriptValueType::none:
      // Only the type changes; the old number or text stays in the target.
      to.type = ScriptValueType::none;
      break;
  }
}

// The text "0" is true, since only emptiness counts. Compare the answer explicitly: the -1 of a
// typeless value would pass a plain if.
int script_value_truth(const ScriptValue& value) {
  switch (value.type) {
    case ScriptValueType::integer:
      return value.integer != 0;
    case ScriptValueType::real:
      return value.real != 0.0f;
    case ScriptValueType::string:
      return !value.text.empty();
    case ScriptValueType::vector:
      return value.vector.x != 0.0f || value.vector.y != 0.0f || value.vector.z != 0.0f;
    case ScriptValueType::none:
      break;
  }
  return -1;
}

int32_t script_real_to_int(double value) {
  // The tests come before the cast because casting NaN or an out-of-range double is undefined. For
  // example, 3e9 gives 2147483647 and -2.7 gives -2.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}
