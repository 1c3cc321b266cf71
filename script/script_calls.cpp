/*
 * Parses and runs the function calls of a script. A CallStatement reads the keyword and the
 * parentheses, and the call node it makes reads the name and the arguments, then settles in
 * resolve() what depends on them. At run time the arguments are executed first, each leaving its
 * result in its own value, where call() reads it. The statement then copies the call's value into
 * its own.
 */
#include "script/script_calls.h"

#include "foundation/error_reporter.h"
#include "script/script.h"
#include "script/script_execution.h"
#include "script/script_function.h"
#include "script/script_function_table.h"
#include "script/script_statements.h"
#include "script/script_tokenizer.h"
#include "units/unit_action.h"
#include "units/unit_task.h"

namespace {

// The functions whose second argument names an action or a task.
constexpr int32_t GIVE_ORDER = 323;
constexpr int32_t GIVE_TASK = 326;
constexpr int32_t GIVE_TEAM_TASK = 327;

}  // namespace

// Starts on the name and stops at the first token after an argument that is not a comma, which
// CallStatement checks as the closing parenthesis. The name too is followed by a comma: `name, 3,
// 5` gives two arguments.
void FuncCall::parse(EventScriptTokenizer& reader) {
  const ScriptToken& name = reader.current();
  if (name.code != TOKEN_STRING) script_error(name.line, "Expecting a function name!");
  // The result type is settled while parsing, before any run. The answer functions later convert
  // to it or store nothing.
  value.type = ScriptValueType::integer;
  function_id = script_function_id(name.text, value.type);
  if (!function_id) script_error(name.line, "Wrong function name (%s)!", name.text);
  // Kept for resolve(), so that its messages give the line of the name even when the arguments run
  // over several lines.
  const int32_t line = name.line;
  reader.advance();
  while (reader.current().code == TOKEN_COMMA) {
    reader.advance();
    const int n = add_statement(std::make_unique<ValueNode>(this));
    statement(n)->parse(reader);
  }
  rewind();
  resolve(line);
}

std::string FuncCall::fields() const {
  const char* name = script_function_name(function_id);
  return std::to_string(function_id) + " " + (name ? name : "?") + " -> " +
         script_value_type_name(value.type);
}

// The number of arguments chooses the form, so this must run after they are all read. Too few is
// only noted: a form that reads 3 with 2 given still compiles.
void FuncCall::resolve(int32_t line) {
  const ScriptFunctionInfo* info = script_function_info(function_id);
  if (!info) return;
  form_ = script_call_form(*info, statement_count());
  // A CAMERA call reads nothing; the DIALOG and ACTION functions read their own arguments.
  if (kind() == ScriptNodeKind::camera_call || script_shape_is_own(*info)) return;
  const int reads = script_form_reads(form_);
  if (statement_count() < reads)
    error_reporter.note(
        "%s line %d: %s takes %d argument%s, %d given; the missing ones run as 0 and the empty "
        "text",
        ScriptStatementCompile::current_file().c_str(), int(line), info->name, reads, reads == 1 ? "" : "s",
        statement_count());
}

int FuncCall::execute(int32_t context) {
  // Statements count from 1, so three arguments run as 3, 2, 1. Their answers are dropped; only
  // their values matter here.
  for (int n = statement_count(); n >= 1; --n) statement(n)->execute(context);
  call(context);
  return SCRIPT_DONE;
}

int CallStatement::execute(int32_t context) {
  if (!call) return SCRIPT_DONE;
  const int r = call->execute(context);
  copy_script_value(value, call->value);
  return r;
}

void ActionCall::resolve(int32_t line) {
  FuncCall::resolve(line);
  if (function_id != GIVE_ORDER && function_id != GIVE_TASK && function_id != GIVE_TEAM_TASK) return;
  // The name is settled now: it must be written as a quoted string.
  const auto* arg = static_cast<const ValueNode*>(statement(2));
  // Only a bare string constant will do, because its text is turned into a code now, before any
  // expression has been run.
  const ScriptNode* constant = arg ? arg->child.get() : nullptr;
  if (!constant || constant->kind() != ScriptNodeKind::constant ||
      constant->value.type != ScriptValueType::string)
    script_error(line, "ACTION %s needs a quoted name as its second argument.",
                 function_id == GIVE_ORDER  ? "give_order"
                 : function_id == GIVE_TASK ? "give_task"
                                            : "give_team_task");
  const char* text = constant->value.text.c_str();
  // give_order looks the name up among the action types, the two task functions among the task
  // codes.
  code = function_id == GIVE_ORDER ? UnitAction::parse_type(text) : UnitTask::parse_code(text);
}

std::string ActionCall::fields() const {
  return FuncCall::fields() + " code " + std::to_string(code);
}

// Starts on the keyword and leaves the reader just past the closing parenthesis.
void CallStatement::parse(EventScriptTokenizer& reader) {
  const ScriptToken& keyword = reader.current();
  std::unique_ptr<FuncCall> node;
  // FUNC and CAMERA share one class and differ only in the kind, which decides later whether the
  // call does anything.
  switch (keyword.code) {
    case TOKEN_FUNC:
      node = std::make_unique<FuncCall>(ScriptNodeKind::func_call, this);
      break;
    case TOKEN_DIALOG:
      node = std::make_unique<DialogCall>(this);
      break;
    case TOKEN_CAMERA:
      node = std::make_unique<FuncCall>(ScriptNodeKind::camera_call, this);
      break;
    case TOKEN_ACTION:
      node = std::make_unique<ActionCall>(this);
      break;
    default:
      // This must not return: `node` is still null and is used below.
      script_error(keyword.line, "Expecting FUNC/DIALOG/CAMERA/ACTION!");
  }
  const ScriptToken& open = reader.advance();
  if (open.code != TOKEN_OPEN_PAREN) script_error(open.line, "Expecting ( after a function.");
  reader.advance();
  line = keyword.line;
  node->line = keyword.line;
  call = std::move(node);
  call->parse(reader);
  const ScriptToken& close = reader.current();
  if (close.code != TOKEN_CLOSE_PAREN) script_error(close.line, "Expecting ) at the end of a function.");
  reader.advance();
}

void CallStatement::children(std::vector<const ScriptNode*>& out) const {
  if (call) out.push_back(call.get());
}
