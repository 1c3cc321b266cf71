#include "script/math_expression.h"

#include <algorithm>

#include "script/script_statements.h"
#include "script/script_tokenizer.h"

namespace {

bool is_operator_code(int32_t code) {
  return code >= TOKEN_ADD && code <= TOKEN_CLOSE_PAREN;
}

bool starts_operand(int32_t code) {
  return code == TOKEN_INTEGER || code == TOKEN_REAL || code == TOKEN_STRING || code == TOKEN_FUNC ||
         code == TOKEN_XYZ || code == TOKEN_SCRIPT || code == TOKEN_NAME;
}

// Operands alternate with operators; "(" stands where an operand may, ")" where an operator may.
bool is_legal(const std::vector<int32_t>& infix) {
  bool after_value = false;
  for (int32_t item : infix) {
    const bool value_start = item > 0 || item == TOKEN_OPEN_PAREN;
    if (value_start == after_value) return false;
    after_value = item > 0 || item == TOKEN_CLOSE_PAREN;
  }
  return after_value;
}

}  // namespace

int MathExpression::precedence(int32_t code) {
  switch (code) {
    case TOKEN_POWER:
      return 6;
    case TOKEN_MULTIPLY:
    case TOKEN_DIVIDE:
      return 5;
    case TOKEN_ADD:
    case TOKEN_SUBTRACT:
      return 4;
    case TOKEN_LESS:
    case TOKEN_GREATER:
    case TOKEN_LESS_EQUAL:
    case TOKEN_GREATER_EQUAL:
    case TOKEN_EQUAL:
    case TOKEN_NOT_EQUAL:
      return 3;
    case TOKEN_AND:
      return 2;
    case TOKEN_OR:
      return 1;
    default:
      return 0;
  }
}

void MathExpression::parse(EventScriptTokenizer& reader) {
  if (reader.current().code != TOKEN_OPEN_PAREN) script_error(reader.current().line, "Expecting (!");
  reader.advance();
  std::vector<int32_t> infix;
  int depth = 0;
  for (;;) {
    const ScriptToken& t = reader.current();
    if (t.code == TOKEN_CLOSE_PAREN && depth == 0) break;
    if (starts_operand(t.code)) {
      const int n = add_statement(std::make_unique<ValueNode>(this));
      statement(n)->parse(reader);
      infix.push_back(n);
    } else if (is_operator_code(t.code)) {
      if (t.code == TOKEN_OPEN_PAREN) ++depth;
      if (t.code == TOKEN_CLOSE_PAREN) --depth;
      infix.push_back(t.code);
      reader.advance();
    } else {
      script_error(t.line, "Unrecognized entity in math expression!");
    }
  }
  const int32_t close_line = reader.current().line;
  reader.advance();
  if (!is_legal(infix)) script_error(close_line, "Error: Illegal expression.");

  std::vector<int32_t> operators;
  postfix.clear();
  for (int32_t item : infix) {
    if (item > 0) {
      postfix.push_back(item);
    } else if (item == TOKEN_OPEN_PAREN) {
      operators.push_back(item);
    } else if (item == TOKEN_CLOSE_PAREN) {
      while (operators.back() != TOKEN_OPEN_PAREN) {
        postfix.push_back(operators.back());
        operators.pop_back();
      }
      operators.pop_back();
    } else {
      // Left-associative: equal precedence leaves first.
      while (!operators.empty() && operators.back() != TOKEN_OPEN_PAREN &&
             precedence(operators.back()) >= precedence(item)) {
        postfix.push_back(operators.back());
        operators.pop_back();
      }
      operators.push_back(item);
    }
  }
  while (!operators.empty()) {
    postfix.push_back(operators.back());
    operators.pop_back();
  }
  // The evaluation's stack holds what the postfix list ever holds at once.
  int32_t depth_now = 0;
  stack_size = 0;
  for (int32_t item : postfix) {
    depth_now += item > 0 ? 1 : -1;
    stack_size = std::max(stack_size, depth_now);
  }
  rewind();
}

std::string MathExpression::fields() const {
  static const char* const names[] = {"+", "-", "*", "/", "^", "<", ">", "<=", ">=", "==", "!=", "&&", "||"};
  std::string out = "postfix";
  for (int32_t item : postfix)
    out += " " + (item > 0 ? "#" + std::to_string(item) : std::string(names[item - TOKEN_ADD]));
  return out + " stack " + std::to_string(stack_size);
}
