// Expressions: the postfix list that precedence and left-association give, and the evaluation stack
// sized from it.
#include "script/math_expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script_statements.h"
#include "script/script_tokenizer.h"
#include "tests/script/script_test_support.h"

namespace {

// The postfix list in words: operands as their literal or variable, operators as written.
std::string postfix_of(const MathExpression& e) {
  // Operators are stored as negative items and operands as statement numbers, so one sign test
  // tells them apart. The table is indexed by item - TOKEN_ADD and must keep the order of the
  // operator tokens.
  static const char* const names[] = {"+", "-", "*", "/", "^", "<", ">", "<=", ">=", "==", "!=", "&&", "||"};
  std::string out;
  for (int32_t item : e.postfix) {
    if (!out.empty()) out += " ";
    if (item < 0) {
      out += names[item - TOKEN_ADD];
      continue;
    }
    const auto* operand = static_cast<const ValueNode*>(e.statement(item));
    // A variable prints its name. A literal's text is cut at a fixed four characters, which leaves
    // "1" for the integer 1, so the cases keep to integer literals.
    if (operand->variable)
      out += operand->variable->name();
    else
      out += script_value_text(operand->child->value).substr(4);
  }
  return out;
}

// Statements are numbered from 1 and a declaration such as INT x takes no number, so the IF is
// statement 1 of the script and its condition is statement 1 of that block. The casts are
// unchecked: the IF must come first.
const MathExpression* condition(const Script& s) {
  return static_cast<const MathExpression*>(static_cast<const ScriptBlock*>(s.statement(1))->statement(1));
}

TEST(MathExpression, PostfixFollowsPrecedenceAndLeftAssociation) {
  struct Case {
    const char* expression;
    const char* postfix;
    int stack;
  };
  // The stack column is the deepest point of the postfix list. "1 2 3 * +" pushes three operands
  // before its first operator and needs 3, while "1 2 + 3 *" falls back to one value before
  // pushing 3 and needs 2.
  const Case cases[] = {
      {"(1 + 2 * 3)", "1 2 3 * +", 3},
      {"((1 + 2) * 3)", "1 2 + 3 *", 2},
      {"(2 ^ 3 ^ 2)", "2 3 ^ 2 ^", 2},
      {"(1 < 2 && 3 > 4)", "1 2 < 3 4 > &&", 3},
      {"(x - 1)", "x 1 -", 2},
      {"(x)", "x", 1},
      {"(1 || 2 && 3 == 4 + 5 * 6 ^ 7)", "1 2 3 4 5 6 7 ^ * + == && ||", 7},
      {"(1 - 2 - 3 / 4 / 5)", "1 2 - 3 4 / 5 / -", 3},
  };
  for (const Case& c : cases) {
    const CompiledScript r = compile_text(std::string("\"s\" { INT x IF ") + c.expression + " { } }");
    // This has to stop the test, because condition() dereferences the script on the next lines.
    ASSERT_EQ(r.answer, 1) << c.expression << ": " << r.error();
    EXPECT_EQ(postfix_of(*condition(*r.script)), c.postfix) << c.expression;
    EXPECT_EQ(condition(*r.script)->stack_size, c.stack) << c.expression;
  }
}

TEST(MathExpression, TakesAnyNumberOfOperands) {
  // 300 operands: more than a byte can count, and a right-leaning nest that needs a deep stack.
  std::string flat = "(1", nested;
  for (int i = 2; i <= 300; ++i) flat += " + " + std::to_string(i);
  flat += ")";
  // Builds "(1 + (2 + ... (299 + 300", closed by 299 parentheses. No addition can run until 300 is
  // pushed, hence a stack of 300; the flat sum adds after each operand and never holds more than
  // 2.
  for (int i = 1; i < 300; ++i) nested += "(" + std::to_string(i) + " + ";
  nested += "300" + std::string(299, ')');
  const CompiledScript a = compile_text("\"s\" { IF " + flat + " { } }");
  const CompiledScript b = compile_text("\"s\" { IF " + nested + " { } }");
  ASSERT_EQ(a.answer, 1) << a.error();
  ASSERT_EQ(b.answer, 1) << b.error();
  EXPECT_EQ(condition(*a.script)->statement_count(), 300);
  // 300 operands and the 299 operators between them.
  EXPECT_EQ(condition(*a.script)->postfix.size(), 599u);
  EXPECT_EQ(condition(*a.script)->stack_size, 2);
  EXPECT_EQ(condition(*b.script)->statement_count(), 300);
  EXPECT_EQ(condition(*b.script)->stack_size, 300);
}

TEST(MathExpression, OperandsMayBeCallsIncludesAndVectors) {
  const CompiledScript r =
      compile_text("\"s\" { VECTOR v IF (FUNC(\"random_number\", (2 + 3)) == XYZ(1, 2.5, 3) + v) { } }");
  ASSERT_EQ(r.answer, 1) << r.error();
  const MathExpression* e = condition(*r.script);
  // The operands are the call, the vector and v. The 2 + 3 inside the call belongs to its argument
  // and is not counted here.
  ASSERT_EQ(e->statement_count(), 3);
  const auto* call = static_cast<const ValueNode*>(e->statement(1));
  EXPECT_EQ(call->child->kind(), ScriptNodeKind::call_statement);
  EXPECT_EQ(static_cast<const ValueNode*>(e->statement(2))->child->value.type, ScriptValueType::vector);
}

}  // namespace
