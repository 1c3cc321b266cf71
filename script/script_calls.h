// The call nodes: FUNC, DIALOG, CAMERA and ACTION calls, and the statement that holds one.
#pragma once

#include <memory>
#include <string>

#include "script/script_node.h"

class Script;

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
  virtual void call(int32_t context);
  // Non-zero once the call counts as finished (a WAIT polls it).
  virtual int poll(int32_t context);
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

// A dialog line of a script: the text of its key, the lip-sync track of its second text and its voice.
struct DialogLineOfKey {
  std::string text;
  const char* speech = nullptr;  // in the script's dialog texts, not owned
  int32_t speech_size = 0;
  int32_t voice = 0;
};

// The line a text key names in the dialog texts of the node's script (its full text with the final
// line break, at most 400 characters; its second text when it reads as a speech script; its voice),
// or the argument's own text without speech or voice.
DialogLineOfKey dialog_line_of_key(ScriptNode& node, const std::string& key);
// The script root above the node, or null.
const Script* script_root_of(const ScriptNode& node);

// DIALOG: the dialog functions 316 to 322 on the dialog boxes; any other id does nothing.
class DialogCall : public FuncCall {
 public:
  explicit DialogCall(ScriptNode* parent) : FuncCall(ScriptNodeKind::dialog_call, parent) {}
  void call(int32_t context) override;
  int poll(int32_t context) override;

 private:
  int32_t integer(int n) const;
  std::string text(int n) const;
};

class CallStatement : public ScriptNode {
 public:
  explicit CallStatement(ScriptNode* parent) : ScriptNode(ScriptNodeKind::call_statement, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  int execute(int32_t context) override;
  void children(std::vector<const ScriptNode*>& out) const override;
  std::unique_ptr<FuncCall> call;
};
