/*
 * Builds and runs the statement tree of a script. parse_body turns tokens into statements that
 * their block owns, with nodes drawn from the arena that ArenaScope has set. run_sequence walks
 * those statements with a 1-based cursor that survives between calls, so a waiting script goes on
 * where it stopped. Nodes find variables and their root by following parent pointers upwards. The
 * current arena and the nesting depth are plain globals, so two compiles must not run on different
 * threads at once.
 */
#include "script/script_node.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <new>

#include "script/math_expression.h"
#include "script/script.h"
#include "script/script_calls.h"
#include "script/script_execution.h"
#include "script/script_include.h"
#include "script/script_statements.h"
#include "script/script_tokenizer.h"

namespace {

NodeArena* current_arena = nullptr;
int nesting_depth = 0;

// Every node starts with the arena it came from (null: the heap), kept before it.
constexpr size_t NODE_HEADER = 16;

}  // namespace

// The switch has no default, so a compiler can warn about a kind without a case; "?" answers a
// number outside the enum. Speaker, unit and object share the class TypeStatement and are told
// apart by these names.
const char* script_node_kind_name(ScriptNodeKind kind) {
  switch (kind) {
    case ScriptNodeKind::script:
      return "Script";
    case ScriptNodeKind::id_block:
      return "IdBlock";
    case ScriptNodeKind::init_block:
      return "InitBlock";
    case ScriptNodeKind::reset_block:
      return "ResetBlock";
    case ScriptNodeKind::speaker:
      return "SpeakerStatement";
    case ScriptNodeKind::unit:
      return "UnitStatement";
    case ScriptNodeKind::object:
      return "ObjectStatement";
    case ScriptNodeKind::wait_block:
      return "WaitBlock";
    case ScriptNodeKind::goto_statement:
      return "GotoStatement";
    case ScriptNodeKind::exit_statement:
      return "ExitStatement";
    case ScriptNodeKind::choice:
      return "ChoiceStatement";
    case ScriptNodeKind::if_statement:
      return "IfStatement";
    case ScriptNodeKind::else_block:
      return "ElseBlock";
    case ScriptNodeKind::value:
      return "ValueNode";
    case ScriptNodeKind::variable:
      return "VariableDecl";
    case ScriptNodeKind::assignment:
      return "Assignment";
    case ScriptNodeKind::constant:
      return "Constant";
    case ScriptNodeKind::call_statement:
      return "CallStatement";
    case ScriptNodeKind::func_call:
      return "FuncCall";
    case ScriptNodeKind::dialog_call:
      return "DialogCall";
    case ScriptNodeKind::camera_call:
      return "CameraCall";
    case ScriptNodeKind::action_call:
      return "ActionCall";
    case ScriptNodeKind::include:
      return "ScriptInclude";
    case ScriptNodeKind::math_expression:
      return "MathExpression";
  }
  return "?";
}

// A message longer than 1023 characters is cut. The throw unwinds the whole parse, and the guards
// and arena scopes it passes restore the globals in their destructors.
void script_error(int32_t line, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  throw ScriptSyntaxError{text, line};
}

// The check comes before the count goes up: a constructor that throws gets no destructor call, so
// the count stays balanced. With 200 levels open the next one is refused.
NestingGuard::NestingGuard(int32_t line) {
  if (nesting_depth >= MAX_DEPTH)
    script_error(line, "Blocks and values nest deeper than %d levels.", MAX_DEPTH);
  ++nesting_depth;
}

NestingGuard::~NestingGuard() {
  --nesting_depth;
}

NodeArena::~NodeArena() = default;

void* NodeArena::take(size_t bytes) {
  // Rounds up to a multiple of 16, so that the next node starts aligned too: 40 becomes 48, and 48
  // stays.
  bytes = (bytes + 15) & ~size_t(15);
  if (blocks_.empty() || used_ + bytes > BLOCK_SIZE) {
    // A node larger than a block gets a block of its own size.
    blocks_.emplace_back(new unsigned char[bytes > BLOCK_SIZE ? bytes : BLOCK_SIZE]);
    used_ = 0;
  }
  void* p = blocks_.back().get() + used_;
  // After an oversized block used_ is larger than BLOCK_SIZE, so the next take opens a new block.
  used_ += bytes;
  ++node_count_;
  return p;
}

NodeArena* current_node_arena() {
  return current_arena;
}

ArenaScope::ArenaScope(NodeArena* arena) : saved_(current_arena) {
  current_arena = arena;
}

ArenaScope::~ArenaScope() {
  current_arena = saved_;
}

// The arena is written in front of the node because another one may be current when the node is
// deleted.
void* ScriptNode::operator new(size_t bytes) {
  NodeArena* arena = current_arena;
  auto* p = static_cast<unsigned char*>(arena ? arena->take(bytes + NODE_HEADER)
                                              : ::operator new(bytes + NODE_HEADER));
  *reinterpret_cast<NodeArena**>(p) = arena;
  return p + NODE_HEADER;
}

// A node from an arena calls forget on it, so the arena must outlive its nodes; only a heap node
// gives its memory back here.
void ScriptNode::operator delete(void* p) {
  if (!p) return;
  unsigned char* start = static_cast<unsigned char*>(p) - NODE_HEADER;
  if (NodeArena* arena = *reinterpret_cast<NodeArena**>(start))
    arena->forget();
  else
    ::operator delete(start);
}

// Passes the question upwards; past the root the answer is null. An included script is created
// without a parent, so its names are not looked up in the script that includes it.
VariableDecl* ScriptNode::find_variable(const char* name) {
  return parent_ ? parent_->find_variable(name) : nullptr;
}

void ScriptNode::children(std::vector<const ScriptNode*>&) const {}

int ScriptNode::execute(int32_t) {
  return SCRIPT_DONE;
}

// Null when the topmost node is no Script; callers test for that.
Script* ScriptNode::root() {
  ScriptNode* n = this;
  while (n->parent_) n = n->parent_;
  return n->kind_ == ScriptNodeKind::script ? static_cast<Script*>(n) : nullptr;
}

ScriptBlock::~ScriptBlock() = default;

VariableDecl* ScriptBlock::find_variable(const char* name) {
  // Searched from the back, so a later declaration of the same name hides an earlier one for
  // whatever is parsed after it. Case is ignored.
  for (auto it = variables_.rbegin(); it != variables_.rend(); ++it)
    if (strcasecmp((*it)->name().c_str(), name) == 0) return it->get();
  return ScriptNode::find_variable(name);
}

void ScriptBlock::children(std::vector<const ScriptNode*>& out) const {
  for (const auto& v : variables_) out.push_back(v.get());
  for (const auto& s : statements_) out.push_back(s.get());
}

int ScriptBlock::add_statement(std::unique_ptr<ScriptNode> node) {
  statements_.push_back(std::move(node));
  return statement_count();
}

ScriptNode* ScriptBlock::statement(int n) const {
  return n >= 1 && n <= statement_count() ? statements_[size_t(n - 1)].get() : nullptr;
}

int ScriptBlock::index_of(const ScriptNode* node) const {
  for (size_t i = 0; i < statements_.size(); ++i)
    if (statements_[i].get() == node) return static_cast<int>(i + 1);
  return 0;
}

// The cursor must stay between 1 and the count, as the index cursor_ - 1 needs. When the second of
// three statements waits, this call runs 1 and stops with the cursor at 2, and the next call
// starts at 2.
int ScriptBlock::run_sequence(int32_t context, bool is_root) {
  const int count = statement_count();
  if (count == 0) return SCRIPT_DONE;
  for (;;) {
    ScriptNode& s = *statements_[size_t(cursor_ - 1)];
    // A refused take leaves the cursor on this statement, so it comes first on the next call.
    if (!script_pass::take(s)) return SCRIPT_WAITING;
    switch (s.execute(context)) {
      case SCRIPT_WAITING:
        return SCRIPT_WAITING;
      case SCRIPT_JUMPED:
        // The GOTO set this block's cursor: a root goes on from there, an ID block hands it up.
        if (is_root) continue;
        return SCRIPT_JUMPED;
      case SCRIPT_EXIT:
        rewind();
        return SCRIPT_EXIT;
      case SCRIPT_DONE:
        break;
      default:
        // Repeating a failing statement would hold the frame for ever: it counts as done.
        script_warn_once(s,
                         "the statement fails (a GOTO without its ID block, or an IF without a "
                         "usable condition); it is passed over");
        break;
    }
    if (cursor_ < count) {
      ++cursor_;
    } else {
      rewind();
      return SCRIPT_DONE;
    }
  }
}

VariableDecl* ScriptBlock::variable(int n) const {
  return n >= 1 && n <= variable_count() ? variables_[size_t(n - 1)].get() : nullptr;
}

void ScriptBlock::clear_block() {
  statements_.clear();
  variables_.clear();
  cursor_ = 1;
}

ScriptNode* ScriptBlock::parse_statement(int32_t code, int32_t line) {
  ScriptNode* node = make_statement(code, line);
  node->line = line;
  return node;
}

ScriptNode* ScriptBlock::make_statement(int32_t code, int32_t line) {
  switch (code) {
    case TOKEN_INT_TYPE:
    case TOKEN_FLOAT_TYPE:
    case TOKEN_STRING_TYPE:
    case TOKEN_VECTOR_TYPE: {
      const ScriptValueType type = code == TOKEN_INT_TYPE      ? ScriptValueType::integer
                                   : code == TOKEN_FLOAT_TYPE  ? ScriptValueType::real
                                   : code == TOKEN_STRING_TYPE ? ScriptValueType::string
                                                               : ScriptValueType::vector;
      // A declaration goes to variables_, takes no statement number and is not run. The vector
      // holds pointers, so the nodes keep their addresses when it grows and parsed statements can
      // go on pointing to them.
      variables_.push_back(std::make_unique<VariableDecl>(this, type));
      variables_.back()->line = line;
      return variables_.back().get();
    }
    case TOKEN_ID:
      return statement(add_statement(std::make_unique<IdBlock>(this)));
    case TOKEN_INIT:
      return statement(add_statement(std::make_unique<OnceBlock>(ScriptNodeKind::init_block, this)));
    case TOKEN_RESET:
      return statement(add_statement(std::make_unique<OnceBlock>(ScriptNodeKind::reset_block, this)));
    case TOKEN_WAIT:
      return statement(add_statement(std::make_unique<WaitBlock>(this)));
    case TOKEN_CHOICE:
      return statement(add_statement(std::make_unique<ChoiceStatement>(this)));
    case TOKEN_IF:
      return statement(add_statement(std::make_unique<IfStatement>(this)));
    case TOKEN_ELSE:
      return statement(add_statement(std::make_unique<ElseBlock>(this)));
    case TOKEN_SPEAKER:
      return statement(add_statement(std::make_unique<TypeStatement>(ScriptNodeKind::speaker, this)));
    case TOKEN_UNIT:
      return statement(add_statement(std::make_unique<TypeStatement>(ScriptNodeKind::unit, this)));
    case TOKEN_OBJECT:
      return statement(add_statement(std::make_unique<TypeStatement>(ScriptNodeKind::object, this)));
    case TOKEN_GOTO:
      return statement(add_statement(std::make_unique<GotoStatement>(this)));
    case TOKEN_EXIT:
      return statement(add_statement(std::make_unique<ExitStatement>(this)));
    case TOKEN_FUNC:
    case TOKEN_DIALOG:
    case TOKEN_CAMERA:
    case TOKEN_ACTION:
      return statement(add_statement(std::make_unique<CallStatement>(this)));
    case TOKEN_SCRIPT:
      return statement(add_statement(std::make_unique<ScriptInclude>(this)));
    case TOKEN_NAME:
      return statement(add_statement(std::make_unique<Assignment>(this)));
    default:
      break;
  }
  script_error(line, "Token type does not correspond to a statement!");
}

void ScriptBlock::parse_body(EventScriptTokenizer& reader) {
  const NestingGuard nest(reader.current().line);
  reader.advance();  // past "{"
  // Each statement's parse must leave the reader just after itself, as the next token picks the
  // next statement. A token without a case in make_statement throws, so a body ends at its "}" or
  // with an error.
  while (reader.current().code != TOKEN_CLOSE_BRACE) {
    const ScriptToken& t = reader.current();
    parse_statement(t.code, t.line)->parse(reader);
  }
  reader.advance();
  rewind();
}
