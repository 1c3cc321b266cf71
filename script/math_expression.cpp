/*
 * Compiles a parenthesised infix expression of an event script into a postfix list and evaluates
 * that list each time the node is executed. Parsing gives every operand its own child node and
 * stores the child's statement number in the list; operators go into the same list as token codes,
 * and the sign tells the two apart. Execution walks the list with a small stack, runs operands
 * only when an operator needs them, and hands each pair of values to apply_script_operator, which
 * picks the arithmetic by the types of both sides. The result ends up in the node's own value.
 */
#include "script/math_expression.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/script_execution.h"
#include "script/script_statements.h"
#include "script/script_tokenizer.h"

namespace {

// Relies on the operator codes being contiguous, with both parentheses inside the range.
bool is_operator_code(int32_t code) {
  return code >= TOKEN_ADD && code <= TOKEN_CLOSE_PAREN;
}

bool starts_operand(int32_t code) {
  return code == TOKEN_INTEGER || code == TOKEN_REAL || code == TOKEN_STRING || code == TOKEN_FUNC ||
         code == TOKEN_XYZ || code == TOKEN_SCRIPT || code == TOKEN_NAME;
}

// Operands alternate with operators; "(" stands where an operand may, ")" where an operator may.
bool is_legal(const std::vector<int32_t>& infix) {
  // True when the previous item completed a value, so an operator or ")" must follow. "()", two
  // operands in a row, a leading operator and an empty list all fail; a trailing operator fails at
  // the final return.
  bool after_value = false;
  for (int32_t item : infix) {
    const bool value_start = item > 0 || item == TOKEN_OPEN_PAREN;
    if (value_start == after_value) return false;
    after_value = item > 0 || item == TOKEN_CLOSE_PAREN;
  }
  return after_value;
}

}  // namespace

// A higher number binds tighter. Parentheses fall to 0, but parse handles them before it compares
// precedences.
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

// Expects the reader on the opening "(" and leaves it just past the matching ")". That outer pair
// is not put into the infix list.
void MathExpression::parse(EventScriptTokenizer& reader) {
  if (reader.current().code != TOKEN_OPEN_PAREN) script_error(reader.current().line, "Expecting (!");
  reader.advance();
  std::vector<int32_t> infix;
  int depth = 0;
  for (;;) {
    const ScriptToken& t = reader.current();
    // Only a ")" with no inner "(" open ends the expression, so depth never drops below 0 and the
    // inner parentheses are balanced when the loop ends.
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
  // Taken before advancing, so that an illegal expression is reported at its closing parenthesis.
  const int32_t close_line = reader.current().line;
  reader.advance();
  if (!is_legal(infix)) script_error(close_line, "Error: Illegal expression.");

  // Operators wait here until their right side has been output. For a + b * c the "*" outranks the
  // waiting "+", giving a b c * +; for a - b - c the first "-" leaves before the second enters,
  // giving a b - c -. Powers group from the left too: 2 ^ 3 ^ 2 is 64.
  std::vector<int32_t> operators;
  postfix.clear();
  for (int32_t item : infix) {
    if (item > 0) {
      postfix.push_back(item);
    } else if (item == TOKEN_OPEN_PAREN) {
      operators.push_back(item);
    } else if (item == TOKEN_CLOSE_PAREN) {
      // Needs no empty check: the balanced parentheses guarantee a matching "(" on the stack.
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
    // An operand adds one entry; an operator replaces two with one. For a b c * + the depth runs
    // 1, 2, 3, 2, 1, so stack_size is 3.
    depth_now += item > 0 ? 1 : -1;
    stack_size = std::max(stack_size, depth_now);
  }
  rewind();
}

std::string MathExpression::fields() const {
  // Must stay in the order of the token codes from TOKEN_ADD on. Parentheses need no name because
  // they never reach the postfix list.
  static const char* const names[] = {"+", "-", "*", "/", "^", "<", ">", "<=", ">=", "==", "!=", "&&", "||"};
  std::string out = "postfix";
  for (int32_t item : postfix)
    out += " " + (item > 0 ? "#" + std::to_string(item) : std::string(names[item - TOKEN_ADD]));
  return out + " stack " + std::to_string(stack_size);
}

namespace {

// 32-bit two's complement arithmetic, done on unsigned values so that it never overflows.
int32_t wrap(uint32_t v) {
  return static_cast<int32_t>(v);
}

bool is_number(const ScriptValue& v) {
  return v.type == ScriptValueType::integer || v.type == ScriptValueType::real;
}

double as_double(const ScriptValue& v) {
  return v.type == ScriptValueType::integer ? double(v.integer) : double(v.real);
}

bool is_comparison(int32_t code) {
  return code >= TOKEN_LESS && code <= TOKEN_NOT_EQUAL;
}

template <class T>
int compare(int32_t code, const T& a, const T& b) {
  switch (code) {
    case TOKEN_LESS:
      return a < b;
    case TOKEN_GREATER:
      return a > b;
    case TOKEN_LESS_EQUAL:
      return a <= b;
    case TOKEN_GREATER_EQUAL:
      return a >= b;
    case TOKEN_EQUAL:
      return a == b;
    default:
      return a != b;
  }
}

}  // namespace

// Answers false when the operator has no meaning for the two types, and then leaves out untouched.
bool apply_script_operator(int32_t code, const ScriptValue& l, const ScriptValue& r, ScriptValue& out) {
  if (l.type == ScriptValueType::integer && r.type == ScriptValueType::integer) {
    const uint32_t a = static_cast<uint32_t>(l.integer), b = static_cast<uint32_t>(r.integer);
    switch (code) {
      case TOKEN_ADD:
        out.set_integer(wrap(a + b));
        return true;
      case TOKEN_SUBTRACT:
        out.set_integer(wrap(a - b));
        return true;
      case TOKEN_MULTIPLY:
        out.set_integer(wrap(a * b));
        return true;
      case TOKEN_DIVIDE:
        // Dividing two integers gives a real: 7 / 2 is 3.5, and 6 / 3 is the real 2.
        out.set_real(static_cast<float>(double(l.integer) / double(r.integer)));
        return true;
      case TOKEN_POWER:
        out.set_integer(script_real_to_int(std::pow(double(l.integer), double(r.integer))));
        return true;
      case TOKEN_AND:
        out.set_integer(l.integer != 0 && r.integer != 0);
        return true;
      case TOKEN_OR:
        out.set_integer(l.integer != 0 || r.integer != 0);
        return true;
      default:
        if (!is_comparison(code)) return false;
        out.set_integer(compare(code, l.integer, r.integer));
        return true;
    }
  }
  if (is_number(l) && is_number(r)) {
    const double a = as_double(l), b = as_double(r);
    // Mixed operands meet in single precision, so large integers lose digits: 16777217 compares
    // equal to the real 16777216.
    const float fa = static_cast<float>(a), fb = static_cast<float>(b);
    switch (code) {
      case TOKEN_ADD:
        out.set_real(fa + fb);
        return true;
      case TOKEN_SUBTRACT:
        out.set_real(fa - fb);
        return true;
      case TOKEN_MULTIPLY:
        out.set_real(fa * fb);
        return true;
      case TOKEN_DIVIDE:
        out.set_real(fa / fb);
        return true;
      case TOKEN_POWER:
        out.set_real(std::pow(fa, fb));
        return true;
      case TOKEN_AND:
        out.set_integer(fa != 0.0f && fb != 0.0f);
        return true;
      case TOKEN_OR:
        out.set_integer(fa != 0.0f || fb != 0.0f);
        return true;
      default:
        if (!is_comparison(code)) return false;
        out.set_integer(compare(code, fa, fb));
        return true;
    }
  }
  if (l.type == ScriptValueType::string && r.type == ScriptValueType::string) {
    if (code == TOKEN_ADD) {
      out.set_text(l.text + r.text);
      return true;
    }
    if (!is_comparison(code)) return code == TOKEN_AND ? (out.set_integer(0), true) : false;
    // Byte-wise, as unsigned bytes, case counting.
    const int c = std::strcmp(l.text.c_str(), r.text.c_str());
    // strcmp's sign against 0 stands in for the two texts, so one compare serves strings and
    // numbers.
    out.set_integer(compare(code, c, 0));
    return true;
  }
  if (l.type == ScriptValueType::vector && r.type == ScriptValueType::vector) {
    const ScriptVector& a = l.vector;
    const ScriptVector& b = r.vector;
    switch (code) {
      case TOKEN_ADD:
        out.set_vector({a.x + b.x, a.y + b.y, a.z + b.z});
        return true;
      case TOKEN_SUBTRACT:
        out.set_vector({a.x - b.x, a.y - b.y, a.z - b.z});
        return true;
      case TOKEN_EQUAL:
      case TOKEN_NOT_EQUAL: {
        const bool same = a.x == b.x && a.y == b.y && a.z == b.z;
        out.set_integer(code == TOKEN_EQUAL ? same : !same);
        return true;
      }
      default:
        break;
    }
  }
  // Reached by mixed types and by vector pairs: "&&" answers 0 where other operators fail.
  if (code == TOKEN_AND) {
    out.set_integer(0);
    return true;
  }
  return false;
}

int MathExpression::execute(int32_t context) {
  if (postfix.empty()) return SCRIPT_FAILED;
  if (postfix.size() == 1) {
    ScriptNode* operand = statement(postfix[0]);
    if (operand->execute(context) == SCRIPT_EXIT) return SCRIPT_EXIT;
    if (operand->value.type == ScriptValueType::none) return SCRIPT_FAILED;
    copy_script_value(value, operand->value);
    return SCRIPT_DONE;
  }
  // An entry is an operand not run yet, or a computed value.
  struct Entry {
    ScriptNode* pending;
    const ScriptValue* value;
  };
  constexpr int MAX_STACK = 16;
  Entry stack[MAX_STACK];
  int top = 0;
  // Sized before the loop because stack entries point into it; a resize later would leave those
  // pointers dangling.
  if (computed_.size() < size_t(MAX_STACK)) computed_.resize(MAX_STACK);
  // Runs a pending operand once and points the entry at its value. Clearing pending first keeps it
  // from running again.
  auto settle = [&](Entry& e) {
    if (!e.pending) return SCRIPT_DONE;
    ScriptNode* n = e.pending;
    e.pending = nullptr;
    if (n->execute(context) == SCRIPT_EXIT) return SCRIPT_EXIT;
    e.value = &n->value;
    return SCRIPT_DONE;
  };
  for (int32_t item : postfix) {
    if (item > 0) {
      // The compile bounds the stack; a list that would overflow it has no value.
      if (top >= MAX_STACK) return SCRIPT_FAILED;
      ScriptNode* operand = statement(item);
      stack[top++] = Entry{operand, &operand->value};
      continue;
    }
    if (top < 2) return SCRIPT_FAILED;
    Entry& left = stack[top - 2];
    Entry& right = stack[top - 1];
    if (settle(left) == SCRIPT_EXIT) return SCRIPT_EXIT;
    // Spares the right side only while it is a single operand not yet run. In a && b * c the
    // product comes earlier in the postfix list, so b and c run before a is even tested. "||" has
    // no such shortcut.
    const bool skip_right =
        item == TOKEN_AND && !((left.value->type == ScriptValueType::integer && left.value->integer != 0) ||
                               (left.value->type == ScriptValueType::real && left.value->real != 0.0f));
    // Built apart from the slot because a computed left value already lives in that same slot, and
    // would be overwritten while still being read.
    ScriptValue result;
    if (skip_right) {
      result.set_integer(0);
    } else {
      if (settle(right) == SCRIPT_EXIT) return SCRIPT_EXIT;
      if (!apply_script_operator(item, *left.value, *right.value, result)) return SCRIPT_FAILED;
    }
    ScriptValue& slot = computed_[size_t(top - 2)];
    slot = std::move(result);
    left = Entry{nullptr, &slot};
    --top;
  }
  if (top != 1 || settle(stack[0]) == SCRIPT_EXIT) return top != 1 ? SCRIPT_FAILED : SCRIPT_EXIT;
  copy_script_value(value, *stack[0].value);
  return SCRIPT_DONE;
}
