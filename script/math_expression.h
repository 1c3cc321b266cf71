// An expression in parentheses: its operands are its statements, the expression a postfix list.
#pragma once

#include <vector>

#include "script/script_node.h"

class MathExpression : public ScriptBlock {
 public:
  explicit MathExpression(ScriptNode* parent) : ScriptBlock(ScriptNodeKind::math_expression, parent) {}
  void parse(EventScriptTokenizer& reader) override;
  std::string fields() const override;

  // Higher binds tighter: ^ 6, * / 5, + - 4, comparisons 3, && 2, || 1, anything else 0.
  static int precedence(int32_t code);

  // Positive: an operand's number; negative: an operator's token code.
  std::vector<int32_t> postfix;
  // The most values an evaluation holds at once.
  int32_t stack_size = 0;
};
