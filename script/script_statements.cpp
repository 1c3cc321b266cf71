/*
 * Parses the statements and values of a script and runs them. The parse methods check the syntax,
 * bind names to the variables visible at that point and leave the reader after the construct. The
 * execute methods answer a ScriptResult that the enclosing block acts on: waiting keeps its
 * cursor, done moves it on, a jump or exit goes upwards. Cursors and the done and started flags
 * live in the nodes between calls, so a script can resume where it waited.
 */
#include "script/script_statements.h"

#include <bit>
#include <cstdio>

#include "data/item_res.h"
#include "script/math_expression.h"
#include "script/script.h"
#include "script/script_calls.h"
#include "script/script_execution.h"
#include "script/script_include.h"
#include "script/script_tokenizer.h"
#include "units/unit_res.h"

namespace {

// Line breaks are written as \n and \r so that a text stays on one line; quotes and backslashes
// inside it go out unchanged.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out + "\"";
}

std::string number_text(float v) {
  char buffer[32];
  // Six significant digits are kept: 1234567 gives 1.23457e+06.
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
  return buffer;
}

}  // namespace

std::string script_value_text(const ScriptValue& value) {
  std::string out = script_value_type_name(value.type);
  switch (value.type) {
    case ScriptValueType::integer:
      return out + " " + std::to_string(value.integer);
    case ScriptValueType::real:
      return out + " " + number_text(value.real);
    case ScriptValueType::string:
      return out + " " + quoted(value.text);
    case ScriptValueType::vector:
      return out + " (" + number_text(value.vector.x) + ", " + number_text(value.vector.y) + ", " +
             number_text(value.vector.z) + ")";
    case ScriptValueType::none:
      break;
  }
  return out;
}

void IdBlock::parse(EventScriptTokenizer& reader) {
  const ScriptToken& number = reader.advance();
  if (number.code != TOKEN_INTEGER) script_error(number.line, "Expecting int after ID.");
  number_ = reader.read_int();
  if (reader.current().code != TOKEN_OPEN_BRACE)
    script_error(reader.current().line, "Expecting '{' after ID.");
  parse_body(reader);
  // Indexed once closed: a nested ID block comes before the one around it.
  if (Script* r = root()) r->add_id_block(this);
}

std::string IdBlock::fields() const {
  return std::to_string(number_);
}

void OnceBlock::parse(EventScriptTokenizer& reader) {
  const ScriptToken& t = reader.advance();
  if (t.code != TOKEN_OPEN_BRACE)
    script_error(t.line, kind() == ScriptNodeKind::init_block ? "Expecting '{' after Init."
                                                              : "Expecting '{' after Reset.");
  parse_body(reader);
}

void WaitBlock::parse(EventScriptTokenizer& reader) {
  const ScriptToken& open = reader.advance();
  if (open.code != TOKEN_OPEN_BRACE) script_error(open.line, "Expecting '{' after Wait.");
  reader.advance();
  // Has its own loop in place of parse_body because just calls and assignments may stand in a
  // WAIT.
  for (;;) {
    const ScriptToken& t = reader.current();
    if (t.code == TOKEN_CLOSE_BRACE) break;
    const bool call =
        t.code == TOKEN_FUNC || t.code == TOKEN_DIALOG || t.code == TOKEN_CAMERA || t.code == TOKEN_ACTION;
    if (!call && t.code != TOKEN_NAME) script_error(t.line, "Expecting '}' after Wait.");
    parse_statement(t.code, t.line)->parse(reader);
  }
  reader.advance();
  rewind();
}

// The condition, the first branch, an ELSE marker and the second branch all become statements of
// this one block, and execute relies on that layout. Two statements in the IF and one in the ELSE
// give condition 1, first branch 2 and 3, marker 4, second branch 5, and else_at 4. Variable
// declarations take no number.
void IfStatement::parse(EventScriptTokenizer& reader) {
  // ELSE IF chains nest too.
  const NestingGuard nest(reader.current().line);
  reader.advance();  // past IF
  add_statement(std::make_unique<MathExpression>(this));
  statement(1)->parse(reader);
  if (reader.current().code != TOKEN_OPEN_BRACE)
    script_error(reader.current().line, "Expecting { for the IF!");
  // Both branches are this block's statements, so a variable declared in one is seen in the other.
  parse_body(reader);
  if (reader.current().code != TOKEN_ELSE) return;
  // This ElseBlock stays empty and is not parsed itself: it marks where the first branch ends,
  // while the statements of the ELSE go into the IF's own block.
  else_at = add_statement(std::make_unique<ElseBlock>(this));
  statement(else_at)->line = reader.current().line;
  const ScriptToken& t = reader.advance();
  if (t.code == TOKEN_OPEN_BRACE) {
    parse_body(reader);
  } else if (t.code == TOKEN_IF) {
    parse_statement(t.code, t.line)->parse(reader);
  } else {
    script_error(t.line, "Expecting { or if for the else!");
  }
  rewind();
}

// Reads an ELSE that make_statement meets; one right after the body of an IF is taken by
// IfStatement::parse. The statements belong to this block and run without a condition.
void ElseBlock::parse(EventScriptTokenizer& reader) {
  const NestingGuard nest(reader.current().line);
  const ScriptToken& t = reader.advance();
  if (t.code == TOKEN_OPEN_BRACE)
    parse_body(reader);
  else if (t.code == TOKEN_IF)
    parse_statement(t.code, t.line)->parse(reader);
  else
    script_error(t.line, "Expecting { or IF for the ELSE");
}

void TypeStatement::parse(EventScriptTokenizer& reader) {
  const ScriptToken& colon = reader.advance();
  if (colon.code != TOKEN_COLON) {
    script_error(colon.line, kind() == ScriptNodeKind::speaker ? "Expecting ':' after Speaker."
                             : kind() == ScriptNodeKind::unit  ? "Expecting ':' after Unit."
                                                               : "Expecting : after Object.");
  }
  const ScriptToken& name = reader.advance();
  if (name.code != TOKEN_STRING) script_error(name.line, "Expecting string after ':'.");
  type_name = name.text;
  // Unknown names are no mistake: the type stays 0.
  type_id = kind() == ScriptNodeKind::object ? item_res.find(name.text) : unit_res.find(name.text);
  reader.advance();
}

std::string TypeStatement::fields() const {
  return quoted(type_name) + " " + std::to_string(type_id);
}

// Only the number is kept. The ID block is looked up when the GOTO runs, so it may stand further
// down in the file.
void GotoStatement::parse(EventScriptTokenizer& reader) {
  const ScriptToken& colon = reader.advance();
  if (colon.code != TOKEN_COLON) script_error(colon.line, "Expecting ':' after Goto.");
  const ScriptToken& number = reader.advance();
  if (number.code != TOKEN_INTEGER) script_error(number.line, "Expecting int after ':'.");
  target = reader.read_int();
}

std::string GotoStatement::fields() const {
  return std::to_string(target);
}

void ExitStatement::parse(EventScriptTokenizer& reader) {
  reader.advance();
}

void ChoiceStatement::parse(EventScriptTokenizer& reader) {
  const ScriptToken& open = reader.advance();
  if (open.code != TOKEN_OPEN_BRACE) script_error(open.line, "Expecting '{' after Choice.");
  reader.advance();
  // An empty list and a comma before the "}" are accepted. Two texts without a comma between them
  // end the loop at the second, which then fails the brace check.
  while (reader.current().code == TOKEN_STRING) {
    texts.push_back(std::string(reader.current().text).substr(0, SCRIPT_STRING_MAX));
    if (reader.advance().code != TOKEN_COMMA) break;
    reader.advance();
  }
  if (reader.current().code != TOKEN_CLOSE_BRACE)
    script_error(reader.current().line, "Expecting '}' after Choice.");
  reader.advance();
}

std::string ChoiceStatement::fields() const {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : " ") + quoted(t);
  return out;
}

// The type chosen here stays, because Assignment changes the variable's value but not its type.
VariableDecl::VariableDecl(ScriptNode* parent, ScriptValueType type)
    : ScriptNode(ScriptNodeKind::variable, parent) {
  switch (type) {
    case ScriptValueType::integer:
      value.set_integer(0);
      break;
    case ScriptValueType::real:
      value.set_real(0);
      break;
    case ScriptValueType::string:
      value.set_text("");
      break;
    default:
      value.set_vector(ScriptVector{});
      break;
  }
}

void VariableDecl::parse(EventScriptTokenizer& reader) {
  // Whatever follows the type keyword is the name.
  const ScriptToken& name = reader.advance();
  // A name of 51 characters passes and one of 52 is refused.
  if (std::string_view(name.text).size() > MAX_NAME_LENGTH)
    script_error(name.line, "Variable name longer than %d characters (%.60s...).", int(MAX_NAME_LENGTH),
                 name.text);
  name_ = name.text;
  reader.advance();
}

std::string VariableDecl::fields() const {
  return name_;
}

// Sets either child or variable. A name is bound to its declaration here, so it must be declared
// earlier in the text, and a later declaration of the same name does not change the binding.
void ValueNode::parse(EventScriptTokenizer& reader) {
  const ScriptToken& t = reader.current();
  const NestingGuard nest(t.line);
  switch (t.code) {
    case TOKEN_INTEGER:
    case TOKEN_REAL:
    case TOKEN_STRING:
    case TOKEN_XYZ:
      child = std::make_unique<Constant>(this);
      break;
    case TOKEN_FUNC:
    case TOKEN_DIALOG:
    case TOKEN_CAMERA:
    case TOKEN_ACTION:
      child = std::make_unique<CallStatement>(this);
      break;
    case TOKEN_SCRIPT:
      child = std::make_unique<ScriptInclude>(this);
      break;
    case TOKEN_OPEN_PAREN:
      child = std::make_unique<MathExpression>(this);
      break;
    case TOKEN_NAME:
      variable = find_variable(t.text);
      if (!variable) script_error(t.line, "Variable not found ! (%s)", t.text);
      reader.advance();
      return;
    default:
      script_error(t.line, "Expecting script/function/variable/constant/math expression!");
  }
  line = t.line;
  child->line = t.line;
  child->parse(reader);
}

std::string ValueNode::fields() const {
  if (variable) return "variable " + variable->name();
  // A constant is shown on its value's line.
  if (child && child->kind() == ScriptNodeKind::constant)
    return "Constant " + script_value_text(child->value);
  return {};
}

void ValueNode::children(std::vector<const ScriptNode*>& out) const {
  // A constant is left out because fields already shows its value.
  if (child && child->kind() != ScriptNodeKind::constant) out.push_back(child.get());
}

void Assignment::parse(EventScriptTokenizer& reader) {
  const ScriptToken& name = reader.current();
  if (name.code != TOKEN_NAME) script_error(name.line, "Expecting Variable Name!");
  variable = find_variable(name.text);
  if (!variable) script_error(name.line, "Variable not found ! (%s)", name.text);
  const ScriptToken& equals = reader.advance();
  if (equals.code != TOKEN_ASSIGN) script_error(equals.line, "Expecting = after Variable Name.");
  reader.advance();
  assigned = std::make_unique<ValueNode>(this);
  assigned->line = reader.current().line;
  assigned->parse(reader);
}

std::string Assignment::fields() const {
  return variable ? variable->name() : std::string();
}

void Assignment::children(std::vector<const ScriptNode*>& out) const {
  if (assigned) out.push_back(assigned.get());
}

// Leaves the reader after the constant: the read_ calls move it themselves, while the string case
// has to call advance.
void Constant::parse(EventScriptTokenizer& reader) {
  const ScriptToken& t = reader.current();
  switch (t.code) {
    case TOKEN_INTEGER:
      value.set_integer(reader.read_int());
      break;
    case TOKEN_REAL:
      value.set_real(reader.read_float());
      break;
    case TOKEN_STRING:
      // A literal keeps its whole text (at most 254 characters fit a token).
      value.type = ScriptValueType::string;
      value.text = t.text;
      reader.advance();
      break;
    case TOKEN_XYZ:
      value.set_vector(reader.read_xyz());
      break;
    default:
      script_error(t.line, "Undefined Constant!");
  }
}

// Not run as a root: a GOTO inside goes up as SCRIPT_JUMPED until the script's root goes on from
// its new cursor.
int IdBlock::execute(int32_t context) {
  return run_sequence(context, false);
}

// After its first complete run the block answers done at once. When a GOTO leaves it part-way, it
// is entered again the next time the script reaches it.
int OnceBlock::execute(int32_t context) {
  if (done || statement_count() == 0) return SCRIPT_DONE;
  // A block that waits, jumps or exits part-way is not done.
  const int r = run_sequence(context, false);
  if (r == SCRIPT_DONE) done = true;
  return r;
}

namespace {

// The call node a WAIT polls for one of its items; null when the item holds no call.
FuncCall* polled_call(ScriptNode* item) {
  if (item->kind() == ScriptNodeKind::call_statement) return static_cast<CallStatement*>(item)->call.get();
  if (item->kind() != ScriptNodeKind::assignment) return nullptr;
  // A call counts only as the direct value of the assignment. One inside a parenthesised
  // expression sits below a MathExpression, so the answer is null and the WAIT does not poll it.
  const ValueNode* v = static_cast<Assignment*>(item)->assigned.get();
  if (!v || !v->child || v->child->kind() != ScriptNodeKind::call_statement) return nullptr;
  return static_cast<CallStatement*>(v->child.get())->call.get();
}

}  // namespace

// The first call starts every item in order, without looking at the answers. started then holds
// until all polled calls have finished, so later calls only poll; clearing it at the end lets the
// items start again on another run.
int WaitBlock::execute(int32_t context) {
  const int count = statement_count();
  if (count == 0) return SCRIPT_DONE;
  if (!started) {
    for (int i = 1; i <= count; ++i) statement(i)->execute(context);
    started = true;
    rewind();
  }
  for (int i = 1; i <= count; ++i) {
    // An item without a call (a constant or expression assigned) has nothing to wait for.
    FuncCall* call = polled_call(statement(i));
    // Only the low byte counts: 0x100 still waits and 0x101 is finished. Polling begins at the
    // first item on each call, so a finished call may be polled again while a later one runs.
    if (call && (call->poll(context) & 0xFF) == 0) {
      rewind();
      return SCRIPT_WAITING;
    }
  }
  rewind();
  started = false;
  return SCRIPT_DONE;
}

int IfStatement::execute(int32_t context) {
  const int count = statement_count();
  // Cursor 1 is the condition, so it is evaluated on entry only. A branch that waits keeps the
  // cursor at 2 or more, and the next call goes straight back into it.
  if (cursor() == 1) {
    ScriptNode* condition = statement(1);
    const int r = condition->execute(context);
    if (r == SCRIPT_EXIT) return SCRIPT_EXIT;
    // Apart from EXIT, a condition that answers anything but done, waiting included, counts as
    // unusable and fails the IF with the cursor still at 1.
    const int truth = r == SCRIPT_DONE ? script_value_truth(condition->value) : -1;
    if (truth < 0) return SCRIPT_FAILED;
    if (count == 1) return SCRIPT_DONE;
    if (truth) {
      if (else_at == 2) return SCRIPT_DONE;  // an empty first branch skips the ELSE part
      set_cursor(2);
    } else {
      if (else_at == 0 || else_at == count) return SCRIPT_DONE;
      // With else_at 4 and five statements, a false condition runs statement 5 only; a true one
      // starts at 2 and stops after 3, before the marker.
      set_cursor(else_at + 1);
    }
  }
  // The first branch ends before the ELSE block.
  return run_branch(else_at != 0 && cursor() < else_at ? else_at - 1 : count, context);
}

int ElseBlock::execute(int32_t context) {
  return run_branch(statement_count(), context);
}

int ScriptBlock::run_branch(int last, int32_t context) {
  // Starts at the present cursor, which may stand in mid-branch after a wait, and includes last. A
  // failed statement is passed over like a finished one.
  while (cursor() <= last) {
    ScriptNode& s = *statement(cursor());
    if (!script_pass::take(s)) return SCRIPT_WAITING;
    const int r = s.execute(context);
    if (r == SCRIPT_WAITING) return SCRIPT_WAITING;
    if (r == SCRIPT_EXIT || r == SCRIPT_JUMPED) {
      rewind();
      return r;
    }
    set_cursor(cursor() + 1);
  }
  rewind();
  return SCRIPT_DONE;
}

int GotoStatement::execute(int32_t) {
  Script* script = root();
  if (!script) return SCRIPT_FAILED;
  IdBlock* found = nullptr;
  // The first entry with the number wins. The index belongs to this node's own root, so a GOTO
  // cannot lead into another script file.
  for (const Script::IdEntry& e : script->id_index())
    if (e.number == target) {
      found = e.block;
      break;
    }
  if (!found) return SCRIPT_FAILED;
  // Rewinds the blocks around the GOTO before the path to the target is set. The order matters
  // because both paths share the root: for a jump from its statement 1 to an ID block at statement
  // 3, the root's cursor goes to 1 and then to 3, where run_sequence goes on.
  for (ScriptNode* p = parent(); p; p = p->parent())
    if (ScriptBlock* b = p->as_block()) b->rewind();
  found->rewind();
  // Each block on the way down from the root stands on the statement that leads to the ID block.
  ScriptNode* below = found;
  for (ScriptNode* p = found->parent(); p; below = p, p = p->parent())
    if (ScriptBlock* b = p->as_block()) {
      const int n = b->index_of(below);
      if (n) b->set_cursor(n);
    }
  return SCRIPT_JUMPED;
}

int ValueNode::execute(int32_t context) {
  if (variable) {
    copy_script_value(value, variable->value);
    return SCRIPT_DONE;
  }
  if (!child) return SCRIPT_DONE;
  // A constant got its value in parse and needs no run. Only EXIT is passed on; after another
  // answer the child's present value is taken, so an include that waits gives 0.
  if (child->kind() != ScriptNodeKind::constant && child->execute(context) == SCRIPT_EXIT) return SCRIPT_EXIT;
  copy_script_value(value, child->value);
  return SCRIPT_DONE;
}

int Assignment::execute(int32_t context) {
  if (!assigned || !variable) return SCRIPT_DONE;
  if (assigned->execute(context) == SCRIPT_EXIT) return SCRIPT_EXIT;
  const ScriptValue& from = assigned->value;
  ScriptValue& to = variable->value;
  // The variable keeps its type: integer and real bits go over as they are; texts and vectors need
  // a variable of their own type.
  switch (from.type) {
    case ScriptValueType::integer:
    case ScriptValueType::real: {
      // Moves the bit pattern without converting the number: real 1.0 put in an INT variable reads
      // 1065353216, and integer 1 in a FLOAT reads about 1.4e-45.
      const uint32_t bits = from.type == ScriptValueType::integer ? std::bit_cast<uint32_t>(from.integer)
                                                                  : std::bit_cast<uint32_t>(from.real);
      if (to.type == ScriptValueType::integer)
        to.integer = std::bit_cast<int32_t>(bits);
      else if (to.type == ScriptValueType::real)
        to.real = std::bit_cast<float>(bits);
      else
        script_warn_once(*this, "a number is assigned to the %s variable %s; it stays as it was",
                         script_value_type_name(to.type), variable->name().c_str());
      break;
    }
    case ScriptValueType::string:
    case ScriptValueType::vector:
      if (to.type == from.type)
        copy_script_value(to, from);
      else
        script_warn_once(*this, "a %s is assigned to the %s variable %s; it stays as it was",
                         script_value_type_name(from.type), script_value_type_name(to.type),
                         variable->name().c_str());
      break;
    // A value without a type leaves the variable as it was, with no warning.
    case ScriptValueType::none:
      break;
  }
  return SCRIPT_DONE;
}
