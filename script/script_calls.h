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
  // Evaluates the arguments last first, then calls; answers 1 (a call does not wait outside a WAIT).
  int execute(int32_t context) override;
  // Performs the function with the evaluated arguments and keeps its result as the node's value.
  // A CAMERA call does nothing; a FUNC call of a DIALOG or ACTION function does nothing, and a
  // DIALOG or ACTION call of any other function neither.
  void call(int32_t context);
  // Non-zero once the call counts as finished (a WAIT polls it).
  int poll(int32_t context);
  // The argument shape of the form the argument count chose ("" for none).
  const char* form() const { return form_; }
  int32_t function_id = 0;

 protected:
  // What a call class settles once its arguments are read.
  virtual void resolve(int32_t line);

 private:
  const char* form_ = "";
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
  int execute(int32_t context) override;
  void children(std::vector<const ScriptNode*>& out) const override;
  std::unique_ptr<FuncCall> call;
};
