// The nodes of a compiled event script, the block that holds statements and variables, and the node
// arena from which a compile takes its nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/script_value.h"

class EventScriptTokenizer;

// What executing a node answers.
enum ScriptResult : int {
  SCRIPT_WAITING = 0,  // not finished: the same statement runs again on the next call
  SCRIPT_DONE = 1,
  SCRIPT_JUMPED = 2,  // a GOTO set the cursors
  SCRIPT_EXIT = -1,
  SCRIPT_FAILED = -2,  // a GOTO without its ID block, or an IF condition without a usable value
};
class ScriptBlock;
class IdBlock;
class VariableDecl;

enum class ScriptNodeKind : int32_t {
  script = 1,
  id_block = 2,
  init_block = 3,
  reset_block = 4,
  speaker = 5,
  unit = 6,
  object = 7,
  wait_block = 8,
  goto_statement = 9,
  exit_statement = 10,
  choice = 11,
  if_statement = 12,
  else_block = 13,
  value = 16,
  variable = 17,
  assignment = 18,
  constant = 19,
  call_statement = 20,
  func_call = 21,
  dialog_call = 22,
  camera_call = 23,
  action_call = 24,
  include = 26,
  math_expression = 27,
};

// The class name of a node kind ("IdBlock", "FuncCall" ...).
const char* script_node_kind_name(ScriptNodeKind kind);

// Memory for the nodes of one compiled script: taken in 4000-byte blocks, given back in one step.
class NodeArena {
 public:
  static constexpr size_t BLOCK_SIZE = 4000;
  NodeArena() = default;
  ~NodeArena();
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  void* take(size_t bytes);
  // A node taken from this arena was deleted; its memory stays until the arena goes.
  void forget() { --node_count_; }
  int32_t node_count() const { return node_count_; }
  size_t block_count() const { return blocks_.size(); }

 private:
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  size_t used_ = BLOCK_SIZE;  // in the last block
  int32_t node_count_ = 0;
};

// The arena new nodes come from (null: the heap). One setting for the whole program, changed only
// through ArenaScope, which puts the previous one back on every way out.
NodeArena* current_node_arena();

class ArenaScope {
 public:
  explicit ArenaScope(NodeArena* arena);
  ~ArenaScope();
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;

 private:
  NodeArena* saved_;
};

class ScriptNode {
 public:
  // From the current arena, or the heap when there is none; each node remembers where it came from.
  static void* operator new(size_t bytes);
  static void operator delete(void* p);

  ScriptNode(ScriptNodeKind kind, ScriptNode* parent) : kind_(kind), parent_(parent) {}
  virtual ~ScriptNode() = default;
  ScriptNode(const ScriptNode&) = delete;
  ScriptNode& operator=(const ScriptNode&) = delete;

  // Reads the node's syntax from the cursor on and leaves the cursor after it.
  virtual void parse(EventScriptTokenizer& reader) = 0;
  // Runs the node with the run's context (the unit's record number, 0 none) and answers a
  // ScriptResult. Nodes with nothing to do answer done.
  virtual int execute(int32_t context);
  // The variable of that name visible here: the nearest block's latest declaration first.
  virtual VariableDecl* find_variable(const char* name);
  virtual ScriptBlock* as_block() { return nullptr; }
  virtual IdBlock* as_id_block() { return nullptr; }
  // The node's own fields as text, for the dump (empty when it has none).
  virtual std::string fields() const { return {}; }
  // The nodes it owns, in order (a block's variables, then its statements).
  virtual void children(std::vector<const ScriptNode*>& out) const;

  ScriptNodeKind kind() const { return kind_; }
  ScriptNode* parent() const { return parent_; }
  // The root the node belongs to (follows the parents).
  class Script* root();

  ScriptValue value;
  // The line the node starts on, for run-time warnings.
  int32_t line = 0;
  // Set once the node has warned at run time, so that a warning comes once per place.
  bool warned = false;

 private:
  ScriptNodeKind kind_;
  ScriptNode* parent_;
};

class ScriptBlock : public ScriptNode {
 public:
  using ScriptNode::ScriptNode;
  ~ScriptBlock() override;

  ScriptBlock* as_block() override { return this; }
  VariableDecl* find_variable(const char* name) override;
  void children(std::vector<const ScriptNode*>& out) const override;

  // Creates the statement for a token in this block (a type keyword declares a variable) and
  // answers it, not yet parsed. A token no statement starts with is a mistake.
  ScriptNode* parse_statement(int32_t code, int32_t line);
  // Reads "{" statements "}" and rewinds.
  void parse_body(EventScriptTokenizer& reader);

  // Takes the node as the last statement; answers its number.
  int add_statement(std::unique_ptr<ScriptNode> node);
  ScriptNode* statement(int n) const;  // 1-based; null outside
  int statement_count() const { return static_cast<int>(statements_.size()); }
  VariableDecl* variable(int n) const;
  int variable_count() const { return static_cast<int>(variables_.size()); }
  void rewind() { cursor_ = 1; }
  int cursor() const { return cursor_; }
  void set_cursor(int n) { cursor_ = n; }
  // Runs the statements from the cursor to `last` as a branch of an IF or ELSE does; the block
  // rewinds when it ends, exits or jumps, and keeps its cursor while a statement waits.
  int run_branch(int last, int32_t context);
  // The number of a statement of this block; 0 when it is not one.
  int index_of(const ScriptNode* node) const;

 protected:
  // Runs the statements from the cursor as a root or an ID block does: answers 1 at the end and -1
  // at an EXIT (rewound both), 0 when a statement waits, 2 after a GOTO (a root goes on at the
  // statement the GOTO chose). A failing statement counts as done, with a warning once.
  int run_sequence(int32_t context, bool is_root);

 protected:
  // Deletes the statements and variables.
  void clear_block();

 private:
  ScriptNode* make_statement(int32_t code, int32_t line);

 private:
  std::vector<std::unique_ptr<ScriptNode>> statements_;
  std::vector<std::unique_ptr<VariableDecl>> variables_;
  int cursor_ = 1;
};

// A variable of a block: INT, FLOAT, STRING or VECTOR and a name.
class VariableDecl : public ScriptNode {
 public:
  static constexpr size_t MAX_NAME_LENGTH = 51;
  VariableDecl(ScriptNode* parent, ScriptValueType type);
  void parse(EventScriptTokenizer& reader) override;
  std::string fields() const override;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Counts how deep blocks and values nest while they are parsed; too deep a nest is a mistake at its
// line, so that no text can exhaust the stack.
class NestingGuard {
 public:
  static constexpr int MAX_DEPTH = 200;
  explicit NestingGuard(int32_t line);
  ~NestingGuard();
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

// Stops the compile with a mistake at a line (the driver puts the file name in front).
[[noreturn]] void script_error(int32_t line, const char* format, ...) __attribute__((format(printf, 2, 3)));
