// The call nodes: FUNC, DIALOG, CAMERA and ACTION calls, and the statement that holds one.
#pragma once

#include <memory>

#include "script/script_node.h"

// The arguments are its statements, in the order written.
class FuncCall : public ScriptBlock {
 public:
  FuncCall(ScriptNodeKind kind, ScriptNode* parent) : ScriptBlock(kind, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  std::string fields() const override;
  int32_t function_id = 0;

 protected:
  // What a call class settles once its arguments are read.
  virtual void resolve(int32_t line) { (void)line; }
};

class ActionCall : public FuncCall {
 public:
  explicit ActionCall(ScriptNode* parent) : FuncCall(ScriptNodeKind::action_call, parent) {}
  std::string fields() const override;
  // give_order's action type, or give_task's and give_team_task's task code.
  int32_t code = 0;

 protected:
  void resolve(int32_t line) override;
};

class CallStatement : public ScriptNode {
 public:
  explicit CallStatement(ScriptNode* parent) : ScriptNode(ScriptNodeKind::call_statement, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  void children(std::vector<const ScriptNode*>& out) const override;
  std::unique_ptr<FuncCall> call;
};
