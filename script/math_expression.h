// An expression in parentheses: its operands are its statements, the expression a postfix list.
#pragma once

#include <vector>

#include "script/script_node.h"

class MathExpression : public ScriptBlock {
 public:
  explicit MathExpression(ScriptNode* parent) : ScriptBlock(ScriptNodeKind::math_expression, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  std::string fields() const override;
  // Evaluates the postfix list afresh: 1 with the value set, -1 when an operand answered -1, -2 when
  // the operand types do not fit an operator (the value then stays as it was).
  int execute(int32_t context) override;

  // Higher binds tighter: ^ 6, * / 5, + - 4, comparisons 3, && 2, || 1, anything else 0.
  static int precedence(int32_t code);

  // Positive: an operand's number; negative: an operator's token code.
  std::vector<int32_t> postfix;
  // The most values an evaluation holds at once.
  int32_t stack_size = 0;

 private:
  // The computed entries of an evaluation, kept between runs so that an evaluation allocates
  // nothing once they have grown.
  std::vector<ScriptValue> computed_;
};

// One operator of an expression on two values into `out`; false when the types do not fit it.
bool apply_script_operator(int32_t code, const ScriptValue& left, const ScriptValue& right, ScriptValue& out);
