// The statement and value nodes of a compiled script (the call nodes, includes and expressions
// have their own headers).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/script_node.h"

class IdBlock : public ScriptBlock {
 public:
  explicit IdBlock(ScriptNode* parent) : ScriptBlock(ScriptNodeKind::id_block, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  IdBlock* as_id_block() override { return this; }
  std::string fields() const override;
  int execute(int32_t context) override;
  int32_t number() const { return number_; }

 private:
  int32_t number_ = 0;
};

// INIT and RESET blocks: run once.
class OnceBlock : public ScriptBlock {
 public:
  OnceBlock(ScriptNodeKind kind, ScriptNode* parent) : ScriptBlock(kind, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  int execute(int32_t context) override;
  bool done = false;
};

class WaitBlock : public ScriptBlock {
 public:
  explicit WaitBlock(ScriptNode* parent) : ScriptBlock(ScriptNodeKind::wait_block, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  int execute(int32_t context) override;
  bool started = false;
};

// Its statements: the condition, the first branch, an ElseBlock marker and the ELSE part.
class IfStatement : public ScriptBlock {
 public:
  explicit IfStatement(ScriptNode* parent) : ScriptBlock(ScriptNodeKind::if_statement, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  int execute(int32_t context) override;
  // The number of the ELSE marker among the statements; 0 without an ELSE part.
  int else_at = 0;
};

// The marker inside an IF, or an ELSE standing on its own.
class ElseBlock : public ScriptBlock {
 public:
  explicit ElseBlock(ScriptNode* parent) : ScriptBlock(ScriptNodeKind::else_block, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  int execute(int32_t context) override;
};

// SPEAKER, UNIT (unit types) and OBJECT (item types): the type named, 0 when unknown.
class TypeStatement : public ScriptNode {
 public:
  TypeStatement(ScriptNodeKind kind, ScriptNode* parent) : ScriptNode(kind, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  std::string fields() const override;
  int32_t type_id = 0;
  std::string type_name;
};

class GotoStatement : public ScriptNode {
 public:
  explicit GotoStatement(ScriptNode* parent) : ScriptNode(ScriptNodeKind::goto_statement, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  int execute(int32_t context) override;
  std::string fields() const override;
  int32_t target = 0;
};

class ExitStatement : public ScriptNode {
 public:
  explicit ExitStatement(ScriptNode* parent) : ScriptNode(ScriptNodeKind::exit_statement, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  int execute(int32_t) override { return SCRIPT_EXIT; }
};

class ChoiceStatement : public ScriptNode {
 public:
  explicit ChoiceStatement(ScriptNode* parent) : ScriptNode(ScriptNodeKind::choice, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  std::string fields() const override;
  std::vector<std::string> texts;  // each cut at 400 characters
};

// A value: a constant, call, include or expression child, or a variable.
class ValueNode : public ScriptNode {
 public:
  explicit ValueNode(ScriptNode* parent) : ScriptNode(ScriptNodeKind::value, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  int execute(int32_t context) override;
  std::string fields() const override;
  void children(std::vector<const ScriptNode*>& out) const override;
  VariableDecl* variable = nullptr;  // not owned
  std::unique_ptr<ScriptNode> child;
};

class Assignment : public ScriptNode {
 public:
  explicit Assignment(ScriptNode* parent) : ScriptNode(ScriptNodeKind::assignment, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  int execute(int32_t context) override;
  std::string fields() const override;
  void children(std::vector<const ScriptNode*>& out) const override;
  VariableDecl* variable = nullptr;  // not owned
  std::unique_ptr<ValueNode> assigned;
};

class Constant : public ScriptNode {
 public:
  explicit Constant(ScriptNode* parent) : ScriptNode(ScriptNodeKind::constant, parent) {}
  void parse(EventScriptTokenizer& reader) override;
};

// A value's text: "int 5", "real 2.5", "string \"abc\"", "vector (1, 2, 3)", or "none".
std::string script_value_text(const ScriptValue& value);
