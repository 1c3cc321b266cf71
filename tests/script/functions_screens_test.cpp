// The game-over message, the final victory and the ending as scripts call them: the message as
// written, the stopwatches cleared only when the final victory opens, and the ending's kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scenario.h"
#include "script/script.h"
#include "script/script_calls.h"
#include "script/script_imports.h"
#include "script/script_statements.h"
#include "tests/script/script_test_support.h"

namespace {

// What the import hooks below record while a script runs. The tests read it after the call, since
// a script answer alone does not show which hook ran.
struct Seen {
  std::vector<std::string> messages;
  std::vector<int32_t> endings;
  int pauses = 0;
  bool game_over_shown = false;
  int victories = 0;
};
// The hooks capture nothing, so they reach the running test's data through these two globals.
Seen seen;
Scenario* scenario = nullptr;

class ScreenFunctions : public ::testing::Test {
 protected:
  ScreenFunctions() {
    seen = Seen{};
    scenario = &scenario_;
    script_imports.scenario = [] { return scenario; };
    script_imports.game_over_message = [](const char* text) {
      seen.messages.push_back(text);
      seen.game_over_shown = true;
    };
    script_imports.pause_game = [] { ++seen.pauses; };
    // Refuses while the game-over message is shown. The false answer is how the caller learns that
    // nothing opened.
    script_imports.open_final_victory = [] {
      if (seen.game_over_shown) return false;
      ++seen.victories;
      return true;
    };
    script_imports.open_ending = [](int32_t kind) { seen.endings.push_back(kind); };
  }

  // Makes `func` the sole content of section "t", so that statement 1 is that call, runs the
  // script and reads the answer left in the call node. The unchecked cast holds only if `func` is
  // a single function call.
  int32_t call(const std::string& func) {
    CompiledScript c = compile_text("\"t\" {\n" + func + "\n}", "screens.SCE");
    EXPECT_EQ(c.answer, 1) << c.error();
    c.script->execute();
    const ScriptValue v = static_cast<CallStatement*>(c.script->statement(1))->call->value;
    EXPECT_EQ(v.type, ScriptValueType::integer) << func;
    return v.integer;
  }

  Scenario scenario_;
};

TEST_F(ScreenFunctions, TheGameOverMessageIsHandedOnAsWritten) {
  EXPECT_EQ(call("FUNC(\"call_gameover_msg\", \"Both heroes have fallen.\")"), 1);
  EXPECT_EQ(seen.messages, std::vector<std::string>{"Both heroes have fallen."});
}

TEST_F(ScreenFunctions, TheFinalVictoryClearsTheStopwatchesOnlyWhenItOpens) {
  for (bool game_over : {false, true}) {
    SCOPED_TRACE(game_over);
    // Both rounds share one fixture. Without this reset the second would count two pauses.
    seen = Seen{};
    seen.game_over_shown = game_over;
    for (int32_t& t : scenario_.count_time) t = 500;
    EXPECT_EQ(call("FUNC(\"set_victory_display_flag\", 1)"), 1);
    // The pause comes in both rounds, even when the victory is refused and the stopwatches keep
    // their 500.
    EXPECT_EQ(seen.pauses, 1);
    EXPECT_EQ(seen.victories, game_over ? 0 : 1);
    for (int32_t t : scenario_.count_time) EXPECT_EQ(t, game_over ? 500 : 0);
  }
}

// Kinds 2 and -1 also answer 1, so the recorded list is what tells a started ending from an
// ignored one.
TEST_F(ScreenFunctions, OnlyKindsZeroAndOneStartAnEnding) {
  for (int kind : {0, 1, 2, -1}) EXPECT_EQ(call("FUNC(\"show_ending\", " + std::to_string(kind) + ")"), 1);
  EXPECT_EQ(seen.endings, (std::vector<int32_t>{0, 1}));
}

}  // namespace
