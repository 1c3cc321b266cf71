// The grammar: every message a script can reach with its exact text, the tree a construct makes,
// variable visibility, the ID index and the node arena.
#include <gtest/gtest.h>

#include <string>

#include "script/math_expression.h"
#include "script/script.h"
#include "script/script_calls.h"
#include "script/script_statements.h"
#include "tests/script/script_test_support.h"
#include "tests/support/test_support.h"

namespace {

// One row of the table of mistakes. The text and the message are std::string because some rows are
// put together at run time by token_at() and repeated(); what is a label that reaches the output
// when a check fails.
struct BadScript {
  const char* what;
  std::string text;
  std::string message;
};

// Builds the longer form of message, which starts without the file name and puts the token on
// lines of its own. For "Expecting float.", 3, "a", 33 the result ends in "Line number: 3", "Error
// token string: a" and "Error token type: 33". The numeric type is part of the compared text, so
// renumbering the token types breaks these rows.
const std::string token_at(const std::string& text, int line, const char* token, int code) {
  return text + "\nLine number: " + std::to_string(line) + "\nError token string: " + token +
         "\nError token type: " + std::to_string(code);
}

// Gives an empty string when n is zero or negative. The rows below use it with 300 to go well past
// the limit of 200 levels.
std::string repeated(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// Compiles each row on its own and compares the whole message, so a changed space or full stop in
// a message fails here and has to be changed in the table too.
TEST(ScriptCompile, EveryMistakeStopsTheCompileWithItsMessage) {
  const BadScript cases[] = {
      {"only a name", "\"s\"", "test.SCE This script is too small to be valid."},
      {"no name", "{ }", "test.SCE line:1 Must name script."},
      {"no opening brace", "\"s\" EXIT }", "test.SCE line:1 Missing opening brace for Script block."},
      {"no closing brace", "\"s\"\n{\nEXIT", token_at("Unexpected end-of-file.", 3, "EXIT", 22)},
      {"INT x = 5 fails at =", "\"s\" {\nINT x = 5\n}",
       "test.SCE line:2 Token type does not correspond to a statement!"},
      {"EVENTSYSTEM is no statement", "\"s\" {\n\nEVENTSYSTEM\n}",
       "test.SCE line:3 Token type does not correspond to a statement!"},
      {"ID without number", "\"s\" {\nID x { }\n}", "test.SCE line:2 Expecting int after ID."},
      {"ID without brace", "\"s\" {\nID 1 EXIT\n}", "test.SCE line:2 Expecting '{' after ID."},
      {"INIT without brace", "\"s\" {\nINIT EXIT\n}", "test.SCE line:2 Expecting '{' after Init."},
      {"RESET without brace", "\"s\" {\nRESET EXIT\n}", "test.SCE line:2 Expecting '{' after Reset."},
      {"WAIT without brace", "\"s\" {\nWAIT EXIT\n}", "test.SCE line:2 Expecting '{' after Wait."},
      {"a declaration in WAIT", "\"s\" {\nWAIT {\nINT x\n}\n}", "test.SCE line:3 Expecting '}' after Wait."},
      {"CHOICE without brace", "\"s\" {\nCHOICE \"a\"\n}", "test.SCE line:2 Expecting '{' after Choice."},
      {"CHOICE with two commas", "\"s\" {\nCHOICE { \"a\", , \"b\" }\n}",
       "test.SCE line:2 Expecting '}' after Choice."},
      {"IF x without parentheses", "\"s\" {\nINT x\nIF x { }\n}", "test.SCE line:3 Expecting (!"},
      {"IF without brace", "\"s\" {\nIF (1) EXIT\n}", "test.SCE line:2 Expecting { for the IF!"},
      {"IF's ELSE without brace", "\"s\" {\nIF (1) { } ELSE EXIT\n}",
       "test.SCE line:2 Expecting { or if for the else!"},
      {"a lone ELSE without brace", "\"s\" {\nELSE EXIT\n}",
       "test.SCE line:2 Expecting { or IF for the ELSE"},
      {"SPEAKER without colon", "\"s\" {\nSPEAKER \"a\"\n}", "test.SCE line:2 Expecting ':' after Speaker."},
      {"UNIT without colon", "\"s\" {\nUNIT \"a\"\n}", "test.SCE line:2 Expecting ':' after Unit."},
      {"OBJECT without colon", "\"s\" {\nOBJECT \"a\"\n}", "test.SCE line:2 Expecting : after Object."},
      {"SPEAKER without string", "\"s\" {\nSPEAKER: a\n}", "test.SCE line:2 Expecting string after ':'."},
      {"GOTO without colon", "\"s\" {\nGOTO 2\n}", "test.SCE line:2 Expecting ':' after Goto."},
      {"GOTO without number", "\"s\" {\nGOTO: x\n}", "test.SCE line:2 Expecting int after ':'."},
      {"a variable used before its declaration", "\"s\" {\nx = 1\nINT x\n}",
       "test.SCE line:2 Variable not found ! (x)"},
      {"an unknown variable as a value", "\"s\" {\nINT x\nx = y\n}",
       "test.SCE line:3 Variable not found ! (y)"},
      {"assignment without =", "\"s\" {\nINT x\nx 1\n}", "test.SCE line:3 Expecting = after Variable Name."},
      {"a value that is none", "\"s\" {\nINT x\nx = }\n}",
       "test.SCE line:3 Expecting script/function/variable/constant/math expression!"},
      {"a call without parenthesis", "\"s\" {\nFUNC \"random_number\"\n}",
       "test.SCE line:2 Expecting ( after a function."},
      {"a call without a name", "\"s\" {\nFUNC(1)\n}", "test.SCE line:2 Expecting a function name!"},
      {"an unknown function", "\"s\" {\nFUNC(\"no_such_function\")\n}",
       "test.SCE line:2 Wrong function name (no_such_function)!"},
      {"a call not closed", "\"s\" {\nFUNC(\"random_number\", 1 EXIT\n}",
       "test.SCE line:2 Expecting ) at the end of a function."},
      {"SCRIPT without parenthesis", "\"s\" {\nSCRIPT \"a\"\n}", "test.SCE line:2 Expecting ( after Script!"},
      {"SCRIPT without a name", "\"s\" {\nSCRIPT(1)\n}", "test.SCE line:2 Expecting script name"},
      {"a DIALOG call inside an expression", "\"s\" {\nIF (DIALOG(\"add_dialog\", 1) == 1) { }\n}",
       "test.SCE line:2 Unrecognized entity in math expression!"},
      {"a brace inside an expression", "\"s\" {\nIF (1 { ) { }\n}",
       "test.SCE line:2 Unrecognized entity in math expression!"},
      {"an empty expression", "\"s\" {\nIF (\n) { }\n}", "test.SCE line:3 Error: Illegal expression."},
      {"an expression ending with an operator", "\"s\" {\nIF (1 +) { }\n}",
       "test.SCE line:2 Error: Illegal expression."},
      {"two operands in a row", "\"s\" {\nINT x\nIF (x -1) { }\n}",
       "test.SCE line:3 Error: Illegal expression."},
      {"a string not closed", "\"s\" {\nFUNC(\"random_number)\n}",
       "Bad token \nrandom_number)\n\nLine number : 2"},
      {"a long string not closed", "\"s\" {\nFUNC(\"abcdefghijklmnopqrstuvwxyz\n}",
       "Bad token \nabcdefghijklmnopqr...\nLine number : 2"},
      {"a vector missing a comma", "\"s\" {\nVECTOR v\nv = XYZ(1 2, 3)\n}",
       token_at("Vector components must be seperated by a comma.", 3, "2", 1)},
      {"a vector not closed", "\"s\" {\nVECTOR v\nv = XYZ(1, 2, 3 EXIT\n}",
       token_at("Expecting ) to close vector.", 3, "EXIT", 22)},
      {"a vector of a name", "\"s\" {\nVECTOR v\nv = XYZ(1, a, 3)\n}",
       token_at("Expecting float.", 3, "a", 33)},
      {"XYZ without parenthesis", "\"s\" {\nVECTOR v\nv = XYZ 1\n}",
       token_at("Expecting ( after XYZ!", 3, "1", 1)},
      {"a script name over 67 characters", "\"" + std::string(68, 'n') + "\" { }",
       "test.SCE line:1 Script name longer than 67 characters (" + std::string(60, 'n') + "...)."},
      {"a variable name over 51 characters", "\"s\" {\nINT " + std::string(52, 'v') + "\n}",
       "test.SCE line:2 Variable name longer than 51 characters (" + std::string(52, 'v') + "...)."},
      {"a word over 256 characters", "\"s\" {\n\n" + std::string(300, 'w') + "\n}",
       "test.SCE line:3 A word is longer than 256 characters."},
      {"blocks nested too deep", "\"s\" {\n" + repeated("INIT { ", 300) + repeated("} ", 300) + "\n}",
       "test.SCE line:2 Blocks and values nest deeper than 200 levels."},
      {"an ELSE IF chain too long", "\"s\" {\n" + repeated("IF (1) { } ELSE ", 300) + "{ }\n}",
       "test.SCE line:2 Blocks and values nest deeper than 200 levels."},
      {"values nested too deep",
       "\"s\" {\nINT x\nx = " + repeated("FUNC(\"random_number\", ", 300) + "1" + repeated(")", 300) + "\n}",
       "test.SCE line:3 Blocks and values nest deeper than 200 levels."},
      {"give_order without its name", "\"s\" {\nACTION(\"give_order\", 1)\n}",
       "test.SCE line:2 ACTION give_order needs a quoted name as its second argument."},
      {"give_task with a number", "\"s\" {\nACTION(\"give_task\", 1, 2)\n}",
       "test.SCE line:2 ACTION give_task needs a quoted name as its second argument."},
      {"give_team_task with a variable", "\"s\" {\nSTRING t\nACTION(\"give_team_task\", 1, t)\n}",
       "test.SCE line:3 ACTION give_team_task needs a quoted name as its second argument."},
  };
  // The checks are EXPECT and carry the row's label, so one wrong message does not hide the
  // results of the rows after it.
  for (const BadScript& c : cases) {
    const CompiledScript r = compile_text(c.text);
    EXPECT_EQ(r.answer, 0) << c.what;
    EXPECT_EQ(r.error(), c.message) << c.what;
    // The Script object itself is still there after a failure and can be asked for its contents;
    // it has to be empty, not half filled.
    EXPECT_EQ(r.script->statement_count(), 0) << c.what << ": nothing of a failed compile stays";
    EXPECT_EQ(r.script->variable_count(), 0) << c.what;
    EXPECT_TRUE(r.script->id_index().empty()) << c.what;
    // Empty lists alone would not show that the nodes' memory went too, so the arena is checked as
    // well.
    EXPECT_EQ(r.script->arena(), nullptr) << c.what;
  }
  EXPECT_TRUE(captured_boxes().empty()) << "a compile shows no box: its caller reports the message";
}

// The accepted neighbours of the mistakes above: one trailing comma in a CHOICE passes where two
// in a row fail, an ELSE may stand without an IF, and a variable may be declared twice. Keywords
// and function names are matched without regard to case.
TEST(ScriptCompile, AcceptsTheEdgesOfTheGrammar) {
  const char* const good[] = {
      "\"s\" { }",
      "\"s\" { } tokens after the closing brace are not read {",
      "\"s\" { CHOICE { } CHOICE { \"a\" } CHOICE { \"a\", \"b\", } }",
      "\"s\" { INT x INT x x = 1 }",
      "\"s\" { IF (1) { } ELSE IF (2) { } ELSE { } }",
      "\"s\" { ELSE { EXIT } ELSE IF (1) { } }",
      "\"s\" { wait { func(\"RANDOM_NUMBER\", 3) } }",
      "\"s\" { INT x WAIT { x = FUNC(\"random_number\", 3) } }",
  };
  // A success must also leave the message empty, so both the answer and the text are checked.
  for (const char* text : good) {
    const CompiledScript r = compile_text(text);
    EXPECT_EQ(r.answer, 1) << text << "\n" << r.error();
    EXPECT_EQ(r.error(), "") << text;
  }
}

// Compares pointers, not names or values: an assignment holds the very variable it was bound to at
// compile time, which is the way to tell two variables called x apart.
TEST(ScriptCompile, VariablesAreSeenFromTheNearestBlockDeclaredEarlier) {
  const CompiledScript r = compile_text(
      "\"s\" {\n"
      "  INT x\n"
      "  INT x\n"
      "  x = 1\n"
      "  IF (x == 1) { INT inner inner = 2 } ELSE { inner = 3 }\n"
      "}\n");
  // Stops here on a failed compile, because the lines below would go on to read statements that do
  // not exist.
  ASSERT_EQ(r.answer, 1) << r.error();
  Script& s = *r.script;
  ASSERT_EQ(s.variable_count(), 2);
  // Statements and variables are counted separately, both from 1. The two declarations take no
  // place among the statements, so x = 1 is statement 1 and the IF is statement 2. The cast is
  // unchecked: a statement added to the text shifts these numbers and must be followed here.
  const auto* assign = static_cast<const Assignment*>(s.statement(1));
  EXPECT_EQ(assign->variable, s.variable(2)) << "the second declaration hides the first";
  auto* branch = static_cast<IfStatement*>(s.statement(2));
  ASSERT_EQ(branch->variable_count(), 1);
  // Both branches lie in the IF's one list: inner = 2 at place 2, the ELSE at 3 and inner = 3 at
  // 4. The ELSE is an entry between the branches here and does not contain the second one, which
  // is why both assignments find inner in the same block.
  const auto* in_then = static_cast<const Assignment*>(branch->statement(2));
  const auto* in_else = static_cast<const Assignment*>(branch->statement(4));
  EXPECT_EQ(branch->statement(3)->kind(), ScriptNodeKind::else_block);
  EXPECT_EQ(in_then->variable, branch->variable(1));
  EXPECT_EQ(in_else->variable, branch->variable(1)) << "an IF's variable is seen in both branches";

  const CompiledScript after = compile_text("\"s\" {\nIF (1) { INT inner }\ninner = 1\n}");
  EXPECT_EQ(after.error(), "test.SCE line:3 Variable not found ! (inner)") << "and not after the IF";
}

// The expected order is that of the closing braces: ID 7 closes inside ID 3 and comes first, then
// 3, then 5 inside the INIT, then 1. Code that searches the index from the front depends on this
// order.
TEST(ScriptCompile, IndexesIdBlocksInParseOrderNestedFirst) {
  const CompiledScript r = compile_text("\"s\" { ID 3 { ID 7 { } } INIT { ID 5 { } } ID 1 { } }");
  ASSERT_EQ(r.answer, 1) << r.error();
  std::vector<int32_t> numbers;
  for (const Script::IdEntry& e : r.script->id_index()) {
    numbers.push_back(e.number);
    // The number is held in the entry and in the block, and the two must agree.
    EXPECT_EQ(e.block->number(), e.number);
    EXPECT_EQ(e.block->as_id_block(), e.block);
  }
  // Comparing whole vectors also proves that no block is entered twice or left out.
  EXPECT_EQ(numbers, (std::vector<int32_t>{7, 3, 5, 1}));
  // Statement 2 is the INIT: a block, but not an ID block, even though it contains one. The
  // conversion answers null in that case, so callers can use it as a test.
  EXPECT_EQ(r.script->statement(2)->as_id_block(), nullptr);
  EXPECT_NE(r.script->statement(2)->as_block(), nullptr);
}

// The names are turned into numbers during the compile; nothing is executed here. An unknown task
// name still compiles and gets code 0, whereas a missing or unquoted name stops the compile, as
// the table of mistakes shows.
TEST(ScriptCompile, ResolvesFunctionsAndActionCodesWhenCompiled) {
  const CompiledScript r = compile_text(
      "\"s\" {\n"
      "  ACTION(\"give_order\", 1, \"shoot\")\n"
      "  ACTION(\"GIVE_TASK\", 1, \"special12\")\n"
      "  ACTION(\"give_team_task\", 1, \"no_such_task\")\n"
      "  CAMERA(\"get_game_hour\")\n"
      "  ACTION(\"random_number\", 5)\n"
      "}\n");
  ASSERT_EQ(r.answer, 1) << r.error();
  // Counts statements from 1 and returns a pointer that belongs to r.script, so it must not be
  // used after r is gone. The cast requires statement n to be a call.
  auto call = [&](int n) { return static_cast<const CallStatement*>(r.script->statement(n))->call.get(); };
  EXPECT_EQ(static_cast<const ActionCall*>(call(1))->code, 2);
  EXPECT_EQ(static_cast<const ActionCall*>(call(2))->code, 112);
  // Code 0 stands for an unknown name here and for a function without a code below, so the code
  // alone does not tell the two apart.
  EXPECT_EQ(static_cast<const ActionCall*>(call(3))->code, 0);
  EXPECT_EQ(call(4)->kind(), ScriptNodeKind::camera_call);
  EXPECT_EQ(call(4)->function_id, 211);
  // The result type is already set on the node before the first run.
  EXPECT_EQ(call(4)->value.type, ScriptValueType::real);
  EXPECT_EQ(static_cast<const ActionCall*>(call(5))->code, 0) << "other functions need no code";
  // The script's own text is not changed by the conversion.
  const auto* arg = static_cast<const ValueNode*>(call(2)->statement(2));
  // Statement 2 of a call is its second argument. The argument is a ValueNode, and the quoted text
  // sits in its child.
  EXPECT_EQ(arg->child->value.text, "special12");
}

// Calls the compiler directly instead of through compile_text(), because the same Script has to be
// compiled several times while a foreign arena is current.
TEST(ScriptCompile, NodesComeFromTheScriptsArenaAndGoInOneStep) {
  // Declared first so that it is destroyed last: the scope that refers to it must end while it
  // still exists.
  NodeArena outer;
  ArenaScope scope(&outer);
  Script root;
  ASSERT_EQ(ScriptStatementCompile::compile(root, "\"s\" { INT x ID 1 { x = (1 + 2) } }", "a.SCE"), 1);
  EXPECT_EQ(current_node_arena(), &outer) << "the previous arena is current again";
  ASSERT_NE(root.arena(), nullptr);
  // A loose lower bound, so that a change in how many nodes a construct takes does not break the
  // test.
  EXPECT_GT(root.arena()->node_count(), 5);
  // Proves that the compile switched arenas: a node made in the one that was current before would
  // be counted here.
  EXPECT_EQ(outer.node_count(), 0);

  // This fails because x was declared only in the text compiled before. A new compile starts from
  // an empty script, and its failure also drops what the earlier success had built.
  ASSERT_EQ(ScriptStatementCompile::compile(root, "\"s\" { x = 1 }", "a.SCE"), 0);
  EXPECT_EQ(current_node_arena(), &outer) << "also after a failed compile";
  EXPECT_EQ(root.arena(), nullptr);

  // A failed compile inside another leaves the outer arena current for the nodes made after it.
  ASSERT_EQ(ScriptStatementCompile::compile(root, "\"s\" { IF (1) { EXIT } }", "a.SCE"), 1);
  {
    // The block destroys the failed script before the checks, so they cover its destruction as
    // well as its compile.
    Script inner;
    EXPECT_EQ(ScriptStatementCompile::compile(inner, "\"t\" { GOTO }", "b.SCE"), 0);
  }
  EXPECT_EQ(current_node_arena(), &outer);
  // The one statement is the IF; the failure of the other script has not touched it.
  EXPECT_EQ(root.statement_count(), 1);
}

}  // namespace
