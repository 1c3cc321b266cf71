// Running compiled scripts: blocks resume where they stopped and rewind at their end, INIT and RESET
// run once, IF and ELSE IF choose one branch, WAIT calls once and then polls, GOTO jumps through the
// ID index, EXIT ends the pass, includes share their root; a pass is bounded and a failing statement
// does not hold the frame.
#include "script/script_execution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "script/script.h"
#include "script/script_cache.h"
#include "script/script_statements.h"
#include "tests/script/script_recording.h"
#include "tests/script/script_test_support.h"
#include "tests/support/test_support.h"

namespace {

using Calls = std::vector<std::string>;

// Ids 1 to 3 (one argument each) and the DIALOG functions record.
RecordingFunctions recording() {
  // The last two ids are those whose finished state the WAIT tests switch with set_finished().
  return RecordingFunctions{1, 2, 3, 316, 317};
}

// Hands the script over to the caller. A failed compile is reported but does not stop the test,
// since ASSERT cannot be used in a function that returns a value. The file name matters to the
// tests that look for "run.SCE line" in a warning.
std::unique_ptr<Script> compiled_run(const std::string& text, const char* file = "run.SCE") {
  CompiledScript c = compile_text(text, file);
  EXPECT_EQ(c.answer, 1) << c.error();
  return std::move(c.script);
}

// Runs the same script once for each listed frame, so variables and finished INIT blocks carry
// over from one frame to the next. An empty list demands that the frame makes no recorded call.
TEST(ScriptExecution, BlocksRunAsTheirRulesSay) {
  struct Case {
    const char* name;
    const char* body;
    std::vector<Calls> frames;  // the calls of each frame in turn
  };
  // In the GOTO 1 case n climbs to 3 in the first frame and keeps that value, so the second frame
  // makes it 4 and does not jump. In the nested GOTO case n is 0 at first: the ELSE logs 7, n
  // becomes 1 and the jump logs 5 and 6. The run then leaves the IF behind its ELSE, finds n == 0
  // false and logs 8. The second frame enters the first branch normally, since n is still 1.
  const Case cases[] = {
      {"INIT runs its call on the first frame only",
       "INIT { FUNC(\"random_number\", 7) }",
       {{"random_number 7"}, {}, {}}},
      {"RESET runs once as INIT does",
       "RESET { FUNC(\"random_number\", 1) } FUNC(\"set_snow_level\", 2)",
       {{"random_number 1", "set_snow_level 2"}, {"set_snow_level 2"}}},
      {"a false IF without ELSE is done at once",
       "IF (0) { FUNC(\"random_number\", 1) } FUNC(\"set_snow_level\", 2)",
       {{"set_snow_level 2"}}},
      {"a true IF with an empty first branch skips the ELSE part",
       "IF (1) { } ELSE { FUNC(\"random_number\", 1) } FUNC(\"set_snow_level\", 2)",
       {{"set_snow_level 2"}}},
      {"an ELSE IF chain runs exactly one branch",
       "INT n n = 2 IF (n == 1) { FUNC(\"random_number\", 1) } ELSE IF (n == 2) { FUNC(\"random_number\", 2) "
       "} "
       "ELSE IF (n > 1) { FUNC(\"random_number\", 3) } ELSE { FUNC(\"random_number\", 4) }",
       {{"random_number 2"}}},
      {"IF truth follows the value's type",
       "IF (0.0) { FUNC(\"random_number\", 1) } IF (0.5) { FUNC(\"random_number\", 2) } "
       "IF (\"\") { FUNC(\"random_number\", 3) } IF (\"a\") { FUNC(\"random_number\", 4) } "
       "IF (XYZ(0, 0, 0)) { FUNC(\"random_number\", 5) } IF (XYZ(0, 0, 1)) { FUNC(\"random_number\", 6) }",
       {{"random_number 2", "random_number 4", "random_number 6"}}},
      {"EXIT in ID 2 ends the pass; the next starts at the top, INIT done",
       "INIT { FUNC(\"random_number\", 0) } ID 1 { FUNC(\"random_number\", 1) } "
       "ID 2 { FUNC(\"random_number\", 2) EXIT FUNC(\"random_number\", 9) } FUNC(\"random_number\", 3)",
       {{"random_number 0", "random_number 1", "random_number 2"}, {"random_number 1", "random_number 2"}}},
      {"GOTO 1 inside ID 1 starts ID 1 again in the same frame",
       "INT n ID 1 { n = (n + 1) FUNC(\"random_number\", n) IF (n < 3) { GOTO: 1 } } ",
       {{"random_number 1", "random_number 2", "random_number 3"}, {"random_number 4"}}},
      {"a GOTO into an ID block nested in an IF finishes the IF's branch",
       "INT n IF (n == 1) { FUNC(\"random_number\", 1) ID 5 { FUNC(\"random_number\", 5) } "
       "FUNC(\"random_number\", 6) } ELSE { FUNC(\"random_number\", 7) } "
       "IF (n == 0) { n = 1 GOTO: 5 } FUNC(\"random_number\", 8)",
       {{"random_number 7", "random_number 5", "random_number 6", "random_number 8"},
        {"random_number 1", "random_number 5", "random_number 6", "random_number 8"}}},
      {"a call's arguments run last first",
       "FUNC(\"random_number\", FUNC(\"set_snow_level\", 1), FUNC(\"start_weather_effect\", 2))",
       {{"start_weather_effect 2", "set_snow_level 1", "random_number 0"}}},
      {"an expression runs the operands of an operator before the operand left of them",
       "INT n n = (FUNC(\"random_number\", 1) + FUNC(\"set_snow_level\", 2) * FUNC(\"start_weather_effect\", "
       "3))",
       {{"set_snow_level 2", "start_weather_effect 3", "random_number 1"}}},
      {"&& runs its right operand only after a true left one",
       "INT n n = (0 && FUNC(\"random_number\", 1)) n = (1 && FUNC(\"random_number\", 2)) "
       "n = (0 || FUNC(\"random_number\", 3))",
       {{"random_number 2", "random_number 3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder and a fresh script for each case keep calls and variables of one case out
    // of the next.
    auto rec = recording();
    auto s = compiled_run(std::string("\"t\" {\n") + c.body + "\n}");
    for (size_t f = 0; f < c.frames.size(); ++f) {
      s->execute();
      // take() also empties the record; otherwise the second frame would show the calls of the
      // first again.
      EXPECT_EQ(rec.take(), c.frames[f]) << "frame " << f + 1;
    }
  }
}

// The recorder plays the part of the dialogs: their finished state changes when the test says so,
// which lets it step through the WAIT frame by frame.
TEST(ScriptExecution, AWaitCallsEachCallOnceThenPollsUntilAllFinish) {
  auto rec = recording();
  rec.set_finished(316, false);
  rec.set_finished(317, false);
  auto s = compiled_run(
      "\"t\" { WAIT { DIALOG(\"add_dialog\", 1) DIALOG(\"del_dialog\", 2) } FUNC(\"random_number\", 3) }");
  // Both calls are made in the first frame although the first of them is unfinished, and the call
  // behind the WAIT is not reached.
  EXPECT_EQ(s->execute(), SCRIPT_WAITING);
  EXPECT_EQ(rec.take(), (Calls{"add_dialog 1", "del_dialog 2"}));
  rec.set_finished(316, true);
  // One finished call out of two is not enough to pass.
  EXPECT_EQ(s->execute(), SCRIPT_WAITING);
  EXPECT_EQ(rec.take(), Calls{}) << "polling calls nothing again";
  rec.set_finished(317, true);
  EXPECT_EQ(s->execute(), SCRIPT_DONE);
  EXPECT_EQ(rec.take(), Calls{"random_number 3"});
  // A new pass starts the WAIT anew.
  rec.set_finished(316, false);
  // 317 is still finished from before, so the single unfinished call holds the WAIT. Both calls
  // are made again nevertheless, because the pass is new.
  EXPECT_EQ(s->execute(), SCRIPT_WAITING);
  EXPECT_EQ(rec.take(), (Calls{"add_dialog 1", "del_dialog 2"}));
}

// No recorder is set up in this test, so the number comes from the real function. It is random,
// hence twenty passes and a check of the range 0 to 9 instead of a value.
TEST(ScriptExecution, AWaitAroundACallWithoutFinishedTestEndsInItsFrame) {
  auto s = compiled_run("\"t\" { INT n WAIT { n = FUNC(\"random_number\", 10) } }");
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(s->execute(), SCRIPT_DONE);
    const int32_t n = s->variable(1)->value.integer;
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 10);
  }
}

TEST(ScriptExecution, AssignmentsKeepTheVariablesTypeAndCutTexts) {
  const std::string long_text(450, 'x');
  auto s = compiled_run("\"t\" { INT i FLOAT r STRING t VECTOR v INT bad\n i = 2.5 r = 3 t = \"" +
                        long_text.substr(0, 250) + "\" t = (t + \"" + long_text.substr(0, 200) +
                        "\") v = XYZ(1, 2, 3)\n bad = \"text\" }");
  testing::internal::CaptureStderr();
  s->execute();
  const std::string err = testing::internal::GetCapturedStderr();
  // The variable gets the bit pattern of 2.5f, which read as an integer is 1075838976 and not 2.
  // The next check is the same the other way round: the integer 3 read as a float is a tiny
  // number, not 3.0.
  EXPECT_EQ(s->variable(1)->value.integer, std::bit_cast<int32_t>(2.5f)) << "a real's bits as they are";
  EXPECT_EQ(s->variable(2)->value.real, std::bit_cast<float>(3));
  EXPECT_EQ(s->variable(3)->value.text, long_text.substr(0, 400));
  EXPECT_EQ(s->variable(4)->value.vector.z, 3.0f);
  // The refused assignment leaves the variable at 0.
  EXPECT_EQ(s->variable(5)->value.integer, 0);
  EXPECT_NE(err.find("run.SCE line 3: a string is assigned to the int variable bad"), std::string::npos)
      << err;
}

TEST(ScriptExecution, IntegerArithmeticWrapsAndConversionsSaturate) {
  struct Case {
    const char* expression;
    int32_t integer;
  };
  // Sums and products keep the low 32 bits: 65537 * 65537 is 4295098369, and taking away
  // 4294967296 leaves 131073. Powers stop at the limits of the type instead, so 2 ^ 40 gives
  // INT32_MAX and not 0. Comparisons give the integer 1 when true, for texts and vectors too.
  const Case cases[] = {
      {"(2147483647 + 1)", INT32_MIN},
      {"(-2147483647 - 2)", INT32_MAX},
      {"(65536 * 65536)", 0},
      {"(65537 * 65537)", 131073},
      {"(2 ^ 40)", INT32_MAX},
      {"(-2 ^ 41)", INT32_MIN},
      {"(2 ^ 10)", 1024},
      {"(10 > 3 && 3 >= 3)", 1},
      {"(\"abc\" < \"abd\")", 1},
      {"(XYZ(1, 2, 3) == XYZ(1, 2, 3))", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    auto s = compiled_run(std::string("\"t\" { INT n n = ") + c.expression + " }");
    s->execute();
    EXPECT_EQ(s->variable(1)->value.integer, c.integer);
  }
  // A plain C++ cast of NaN or of a real out of range is undefined behaviour, so the conversion
  // has to fix these results itself. Values in range are cut towards zero: -2.9 becomes -2, not
  // -3.
  EXPECT_EQ(script_real_to_int(std::nan("")), 0);
  EXPECT_EQ(script_real_to_int(1e20), INT32_MAX);
  EXPECT_EQ(script_real_to_int(-1e20), INT32_MIN);
  EXPECT_EQ(script_real_to_int(-2.9), -2);
}

// Two statements compile but cannot run: a GOTO to a number that no ID block has, and a vector
// plus an integer. The statement after each must still run.
TEST(ScriptExecution, AFailingStatementCountsAsDoneWithOneWarning) {
  auto rec = recording();
  auto s = compiled_run(
      "\"t\" {\nID 1 {\nGOTO: 99\nFUNC(\"random_number\", 1)\n}\nIF (XYZ(1,1,1) + 1) { }\n"
      "FUNC(\"random_number\", 2)\n}");
  testing::internal::CaptureStderr();
  EXPECT_EQ(s->execute(), SCRIPT_DONE);
  // The second pass fails at the same places, which shows that the calls repeat but the warnings
  // do not.
  EXPECT_EQ(s->execute(), SCRIPT_DONE);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rec.take(), (Calls{"random_number 1", "random_number 2", "random_number 1", "random_number 2"}));
  EXPECT_NE(err.find("run.SCE line 3: the statement fails"), std::string::npos) << err;
  EXPECT_NE(err.find("run.SCE line 6: the statement fails"), std::string::npos) << err;
  // Counts lines, so any other output to stderr during the two passes would fail this check as
  // well.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << "once each:\n" << err;
}

// The script jumps back without end, so the budget is what returns control to the frame. The
// answer is SCRIPT_WAITING, not SCRIPT_DONE, because the pass is unfinished.
TEST(ScriptExecution, AGotoCycleEndsThePassAtItsBudgetAndGoesOnNextFrame) {
  auto rec = recording();
  auto s = compiled_run("\"t\" {\nINT n\nID 1 {\nn = (n + 1)\nGOTO: 1\n}\n}");
  testing::internal::CaptureStderr();
  EXPECT_EQ(s->execute(), SCRIPT_WAITING);
  const int32_t first = s->variable(1)->value.integer;
  EXPECT_EQ(s->execute(), SCRIPT_WAITING);
  const std::string err = testing::internal::GetCapturedStderr();
  // n counts the rounds. One round may use several steps of the budget, so the bounds are wide:
  // they allow a cost of one step up to nearly four for each round.
  EXPECT_GT(first, SCRIPT_PASS_BUDGET / 4);
  EXPECT_LE(first, SCRIPT_PASS_BUDGET);
  EXPECT_GT(s->variable(1)->value.integer, first) << "the next frame goes on";
  // Both frames use up the budget, yet a single warning is written.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("run.SCE line"), std::string::npos) << err;
}

// Gives each test an empty script cache and a directory of its own as the current one, so that
// SCRIPT("f1.SCE") finds the file written by file(). Scripts held in locals of a test body are
// gone before TearDown clears the cache.
class ScriptExecutionFiles : public ::testing::Test {
 protected:
  void SetUp() override { script_cache.init(); }
  void TearDown() override { script_cache.clear(); }
  // Must be called before compiling a script that includes the file, because includes are already
  // followed during the compile.
  void file(const std::string& name, const std::string& text) { write_file(dir_ / name, text); }
  TempDir dir_;
  // Declared after dir_ because it needs the path, and destroyed before it, so the working
  // directory is left before the directory object goes.
  ScopedCwd cwd_{dir_.path()};
};

// k lives in the included script and counts its passes, so the number in each call tells which
// pass made it.
TEST_F(ScriptExecutionFiles, AWaitingIncludeHoldsItsIncluderAndResumesWhereItStood) {
  auto rec = recording();
  rec.set_finished(316, false);
  file("inc.SCE",
       "\"inc\" { INT k k = (k + 1) FUNC(\"set_snow_level\", k) WAIT { DIALOG(\"add_dialog\", k) } "
       "FUNC(\"start_weather_effect\", k) }");
  auto a = compiled_run("\"a\" { SCRIPT(\"inc.SCE\") FUNC(\"random_number\", 1) }", "a.SCE");
  // The name in capitals has to lead to the same shared script as the other spelling.
  auto b = compiled_run("\"b\" { SCRIPT(\"INC.SCE\") }", "b.SCE");
  EXPECT_EQ(a->execute(), SCRIPT_WAITING);
  EXPECT_EQ(rec.take(), (Calls{"set_snow_level 1", "add_dialog 1"}));
  EXPECT_EQ(a->execute(), SCRIPT_WAITING);
  EXPECT_EQ(rec.take(), Calls{});
  rec.set_finished(316, true);
  // The other includer shares the root: it finds the WAIT standing and finishes it.
  EXPECT_EQ(b->execute(), SCRIPT_DONE);
  EXPECT_EQ(rec.take(), Calls{"start_weather_effect 1"});
  // The include's pass was ended through b, so a starts a new one with k at 2. 316 is finished by
  // now, so the WAIT passes within the frame and a reaches its own call for the first time.
  EXPECT_EQ(a->execute(), SCRIPT_DONE);
  EXPECT_EQ(rec.take(),
            (Calls{"set_snow_level 2", "add_dialog 2", "start_weather_effect 2", "random_number 1"}));
}

TEST_F(ScriptExecutionFiles, IncludesNestOnlySoDeep) {
  // Two files more than the limit, so the chain is too long however the outermost script is
  // counted.
  const int deepest = SCRIPT_INCLUDE_DEPTH_MAX + 2;
  for (int i = 1; i <= deepest; ++i) {
    // The last file includes nothing. The chain therefore ends, and neither a cycle nor a missing
    // file can be the cause of the error.
    const std::string inner = i < deepest ? "SCRIPT(\"f" + std::to_string(i + 1) + ".SCE\")" : "";
    file("f" + std::to_string(i) + ".SCE", "\"f\" { " + inner + " }");
  }
  CompiledScript c = compile_text("\"t\" { SCRIPT(\"f1.SCE\") }");
  EXPECT_EQ(c.answer, 0);
  // The 16 is written out in the expected text, so a change of SCRIPT_INCLUDE_DEPTH_MAX has to be
  // followed here.
  EXPECT_NE(c.error().find("more than 16 deep"), std::string::npos) << c.error();
}

}  // namespace
