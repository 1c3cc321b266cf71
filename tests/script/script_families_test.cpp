// The end-condition and scenario families against a small game behind script_imports: objectives
// with their HUD rows, flags with their numbers and values, stage, mode, texts, backup and pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/frame_clock.h"
#include "game/end_condition.h"
#include "game/scenario.h"
#include "script/script.h"
#include "script/script_imports.h"
#include "tests/script/script_test_support.h"
#include "tests/support/test_support.h"

namespace {

using Log = std::vector<std::string>;

// The game the imports reach: a scenario whose own record is the current part, 40 slots, the
// backup, the stop flag, and a log of the HUD calls.
struct SmallGame {
  Scenario scenario;
  // Script numbers start at 1, so number n is slots[n - 1]. count is both how many slots are in
  // use and the number of the last one added.
  EndCondition slots[40];
  int32_t count = 0;
  uint32_t backup[4] = {};
  uint8_t stop = 0;
  Log hud;
  // Counts calls of set_flag_bit and get_flag_bit only, so a test can prove that a refused flag
  // number never got this far.
  int flag_calls = 0;
};
// The import lambdas capture nothing, so they reach the running test's game through this pointer.
// SetUp sets it and TearDown nulls it, which makes an import called between tests dereference
// null.
SmallGame* small = nullptr;

// googletest builds a new fixture for each test, so game_ starts fresh every time. script_imports
// is global and keeps these lambdas after the test; the next SetUp installs them again over
// whatever a test replaced.
class ScriptFamilies : public ::testing::Test {
 protected:
  void SetUp() override {
    small = &game_;
    ScriptImports& s = script_imports;
    // Clears bit n - 1, then ors value into the same place. It needs n in 1..32, since other
    // shifts are undefined, and value 0 or 1. A raw 2 for flag 5 would give 2 << 4 = 0x20 and set
    // the neighbouring bit, so the flag test notices a caller that passes values through
    // unreduced.
    s.set_flag_bit = [](int32_t word, int32_t n, int32_t value) {
      ++small->flag_calls;
      uint32_t& w = small->scenario.current_part()->flags[word];
      w = (w & ~(1u << (n - 1))) | (uint32_t(value) << (n - 1));
    };
    s.get_flag_bit = [](int32_t word, int32_t n) {
      ++small->flag_calls;
      return int32_t((small->scenario.current_part()->flags[word] >> (n - 1)) & 1u);
    };
    s.reset_event_flags = [] { small->scenario.current_part()->flags[1] = 0; };
    s.backup_flags = [] {
      for (int w = 0; w < 4; ++w) small->backup[w] = small->scenario.current_part()->flags[w];
    };
    s.restore_flags = [] {
      for (int w = 0; w < 4; ++w) small->scenario.current_part()->flags[w] = small->backup[w];
    };
    s.scenario = [] { return &small->scenario; };
    // The slot is cleared before it is enabled, so nothing from an earlier use survives. The
    // answer is the new slot's number, and 0 when all 40 are taken.
    s.add_end_condition = [] {
      if (small->count >= 40) return int32_t{0};
      small->slots[small->count].clear();
      small->slots[small->count].enabled = 1;
      return ++small->count;
    };
    // Takes away the last slot and answers how many remain: with two in use it clears slots[1] and
    // answers 1.
    s.del_end_condition = [] {
      if (small->count < 1) return int32_t{0};
      small->slots[--small->count].clear();
      return small->count;
    };
    s.end_condition_count = [] { return small->count; };
    // Bounded by the capacity of 40 and not by count, so a slot that was never added can still be
    // reached.
    s.end_condition = [](int32_t n) -> EndCondition* {
      return n >= 1 && n <= 40 ? &small->slots[n - 1] : nullptr;
    };
    s.save_game = [](const char*, const char*, int32_t) { return int32_t{0}; };
    s.set_stop_unit_process = [](uint8_t v) { small->stop = v; };
    // The HUD imports log the row exactly as the caller gives it. Rows count from 0 while slots
    // count from 1, so slot 1 shows up as "add 0".
    s.objective_add = [](int32_t a) { small->hud.push_back("add " + std::to_string(a)); };
    s.objective_push = [](int32_t a) { small->hud.push_back("push " + std::to_string(a)); };
    s.objective_remove = [](int32_t a) { small->hud.push_back("remove " + std::to_string(a)); };
    s.objective_update = [](int32_t a) { small->hud.push_back("update " + std::to_string(a)); };
    s.objective_complete = [](int32_t a) { small->hud.push_back("complete " + std::to_string(a)); };
    s.objective_fail = [](int32_t a) { small->hud.push_back("fail " + std::to_string(a)); };
  }
  void TearDown() override { small = nullptr; }

  // Runs the statements once; answers the integer variable n.
  int32_t run(const std::string& body) {
    CompiledScript c = compile_text("\"f\" {\nINT n\n" + body + "\n}", "fam.SCE");
    EXPECT_EQ(c.answer, 1) << c.error();
    // EXPECT_EQ does not leave the function, so this return keeps a script that failed to compile
    // from being executed.
    if (!c.answer) return -999;
    c.script->execute();
    return c.script->variable(1)->value.integer;
  }
  // Takes and empties the log, so each expectation sees only the calls made since the previous
  // hud().
  Log hud() { return std::exchange(game_.hud, {}); }
  // Dereferences the current part, so it must not be used while the scenario has none.
  ScenarioPart& part() { return *game_.scenario.current_part(); }

  SmallGame game_;
};

TEST_F(ScriptFamilies, EndConditionsFillTheirSlotsAndTheHudRows) {
  EXPECT_EQ(run("n = FUNC(\"del_end_condition\")"), 0) << "no slot yet";
  EXPECT_EQ(run("n = FUNC(\"add_end_condition\")"), 1);
  EXPECT_EQ(run("n = FUNC(\"add_end_condition\")"), 2);
  EXPECT_EQ(hud(), (Log{"add 0", "add 1"}));
  // The large numbers show the stored widths: 258 is 0x102 and reads back as type 2, its low byte;
  // 65537 is 0x10001 and reads back as para1 1, without the bits from 16 up.
  run("FUNC(\"set_end_condition_type\", 2, 258)\nFUNC(\"set_end_condition_des\", 2, \"Break the gate\")\n"
      "FUNC(\"set_end_condition_territory_link\", 2, \"KEEP\")\nFUNC(\"set_end_condition_para1\", 2, 65537)\n"
      "FUNC(\"set_end_condition_para2\", 2, 7)");
  // A reference into the slot and not a copy, so the checks below see each later change, including
  // the clearing by del_end_condition.
  const EndCondition& c = game_.slots[1];
  EXPECT_EQ(c.type, 2);
  EXPECT_STREQ(c.description, "Break the gate");
  EXPECT_STREQ(c.territory_link, "KEEP");
  EXPECT_EQ(c.para1, 1);
  EXPECT_EQ(c.para2, 7);
  EXPECT_EQ(run("n = FUNC(\"set_end_condition_gold_award\", 2, 150)"), 150);
  EXPECT_EQ(run("n = FUNC(\"set_end_condition_experience_award\", 2, 40)"), 40);
  EXPECT_EQ(c.gold_award, 150);
  EXPECT_EQ(c.experience_award, 40);
  run("FUNC(\"set_end_condition_des_2\", 2, \"Break the gate now\")");
  EXPECT_STREQ(c.description, "Break the gate now");
  // Only the des_2 call reports to the HUD. The log was last emptied before set_end_condition_des
  // ran, and that call left no entry.
  EXPECT_EQ(hud(), Log{"update 1"});
  EXPECT_EQ(run("n = FUNC(\"del_end_condition\")"), 1);
  EXPECT_EQ(hud(), Log{"remove 1"});
  EXPECT_EQ(c.description, nullptr) << "the slot is cleared with its texts";
}

TEST_F(ScriptFamilies, FinishAndEnabledChangeOnlyWhatDiffers) {
  run("FUNC(\"add_end_condition\")");
  // Drops the "add 0" entry so that the first step starts with an empty log.
  hud();
  struct Step {
    const char* call;
    int16_t finish, enabled;
    Log hud;
  };
  // The steps build on each other, so their order matters. Finish words match in any case: NORMAL
  // is 0, WIN 1, LOSE 2, and the unknown DRAW leaves 2 standing. Repeating a state logs nothing.
  // The enabled value is stored as given, so 3 stays 3 and, coming from 0, pushes the row again.
  const Step steps[] = {
      {"FUNC(\"set_end_condition_finish\", 1, \"win\")", 1, 1, {"complete 0"}},
      {"FUNC(\"set_end_condition_finish\", 1, \"WIN\")", 1, 1, {}},
      {"FUNC(\"set_end_condition_finish\", 1, \"NORMAL\")", 0, 1, {"push 0"}},
      {"FUNC(\"set_end_condition_finish\", 1, \"Lose\")", 2, 1, {"fail 0"}},
      {"FUNC(\"set_end_condition_finish\", 1, \"DRAW\")", 2, 1, {}},
      {"FUNC(\"set_end_condition_enabled\", 1, 1)", 2, 1, {}},
      {"FUNC(\"set_end_condition_enabled\", 1, 0)", 2, 0, {"remove 0"}},
      {"FUNC(\"set_end_condition_enabled\", 1, 3)", 2, 3, {"push 0"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.call);
    // The answer is 1 even for steps that change nothing, so a script cannot tell from it whether
    // the state moved.
    EXPECT_EQ(run(std::string("n = ") + s.call), 1);
    EXPECT_EQ(game_.slots[0].finish, s.finish);
    EXPECT_EQ(game_.slots[0].enabled, s.enabled);
    EXPECT_EQ(hud(), s.hud);
  }
  EXPECT_EQ(run("n = FUNC(\"get_end_condition_finish\", 1)"), 2);
  EXPECT_EQ(run("n = FUNC(\"get_end_condition_enabled\", 1)"), 3);
}

TEST_F(ScriptFamilies, SlotNumbersOutsideOneToFortyChangeNothing) {
  // Forty of these adds fill the slots and the last is refused, so the checked call below meets a
  // full table and the count stays 40.
  for (int i = 0; i < 41; ++i) run("n = FUNC(\"add_end_condition\")");
  EXPECT_EQ(run("n = FUNC(\"add_end_condition\")"), 0) << "the 41st";
  EXPECT_EQ(game_.count, 40);
  // 0 and 41 are the nearest numbers outside the range; setters and getters alike answer 0 for
  // them.
  for (const char* n : {"0", "41", "-1"}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(run(std::string("n = FUNC(\"set_end_condition_finish\", ") + n + ", \"WIN\")"), 0);
    EXPECT_EQ(run(std::string("n = FUNC(\"set_end_condition_gold_award\", ") + n + ", 5)"), 0);
    EXPECT_EQ(run(std::string("n = FUNC(\"get_end_condition_enabled\", ") + n + ")"), 0);
  }
  hud();
}

TEST_F(ScriptFamilies, FlagsOutsideOneToThirtyTwoChangeNothingAndOtherValuesSetOneBit) {
  struct Case {
    int32_t flag, value;
    uint32_t word;  // from 0x0F0F0F0F
    int32_t read;
  };
  // Each row starts from 0x0F0F0F0F. Flag 5 is bit 4, so setting it turns the low byte 0x0F into
  // 0x1F; clearing flag 4 turns it into 0x07. A value of 2 must act as 1. Flags 0, 33 and -1 leave
  // the word alone and read as 0.
  const Case cases[] = {
      {1, 0, 0x0F0F0F0E, 0},  {1, 1, 0x0F0F0F0F, 1},  {1, 2, 0x0F0F0F0F, 1},  {32, 1, 0x8F0F0F0F, 1},
      {32, 2, 0x8F0F0F0F, 1}, {5, 2, 0x0F0F0F1F, 1},  {4, 0, 0x0F0F0F07, 0},  {0, 1, 0x0F0F0F0F, 0},
      {33, 1, 0x0F0F0F0F, 0}, {-1, 1, 0x0F0F0F0F, 0}, {33, 0, 0x0F0F0F0F, 0},
  };
  // The position of a pair is the index of the flag word it must reach.
  const char* words[][2] = {{"set_scenario_bit_flag", "get_scenario_bit_flag"},
                            {"set_scenario_event_bit_flag", "get_scenario_event_bit_flag"},
                            {"set_scenario_event_bit_flag_2", "get_scenario_event_bit_flag_2"},
                            {"set_scenario_event_bit_flag_3", "get_scenario_event_bit_flag_3"}};
  for (int w = 0; w < 4; ++w)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(words[w][0]) + " " + std::to_string(c.flag) + " " + std::to_string(c.value));
      // All four words are refilled for each case, so a write that lands in the wrong word shows
      // up in the loop over the others.
      for (uint32_t& f : part().flags) f = 0x0F0F0F0F;
      // The capture ends before the getter runs, so err holds only what the setter wrote.
      testing::internal::CaptureStderr();
      const int32_t set = run("n = FUNC(\"" + std::string(words[w][0]) + "\", " + std::to_string(c.flag) +
                              ", " + std::to_string(c.value) + ")");
      const std::string err = testing::internal::GetCapturedStderr();
      // The setter answers 1 even for a flag outside the range; only the warning tells them apart.
      EXPECT_EQ(set, 1);
      EXPECT_EQ(part().flags[w], c.word);
      for (int other = 0; other < 4; ++other)
        if (other != w) {
          EXPECT_EQ(part().flags[other], 0x0F0F0F0Fu);
        }
      EXPECT_EQ(run("n = FUNC(\"" + std::string(words[w][1]) + "\", " + std::to_string(c.flag) + ")"),
                c.read);
      if (c.flag < 1 || c.flag > 32)
        EXPECT_NE(err.find("fam.SCE line 3: " + std::string(words[w][0]) + ": flag " +
                           std::to_string(c.flag) + " is outside 1 to 32"),
                  std::string::npos)
            << err;
      else
        EXPECT_EQ(err, "");
    }
}

TEST_F(ScriptFamilies, AFlagWarningComesOncePerPlace) {
  CompiledScript c =
      compile_text("\"f\" {\nFUNC(\"set_scenario_bit_flag\", 33, 1)\nFUNC(\"get_scenario_bit_flag\", 0)\n}");
  testing::internal::CaptureStderr();
  c.script->execute();
  c.script->execute();
  const std::string err = testing::internal::GetCapturedStderr();
  // Two calls run twice each would give four lines if every execution warned; two lines mean one
  // per call in the script.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_EQ(game_.flag_calls, 0) << "the game is never asked for a flag outside 1..32";
}

TEST_F(ScriptFamilies, ResetStageModeTextsAndTheBackup) {
  for (uint32_t& f : part().flags) f = 0xFFu;
  run("FUNC(\"reset_scenario_event_bit_flag\")");
  EXPECT_EQ(part().flags[0], 0xFFu);
  EXPECT_EQ(part().flags[1], 0u);
  EXPECT_EQ(part().flags[2], 0xFFu);
  EXPECT_EQ(part().flags[3], 0xFFu);

  EXPECT_EQ(run("FUNC(\"set_scenario_stage\", 7)\nn = FUNC(\"get_scenario_stage\")"), 7);
  // The first name is in lower case to show that case does not matter. Each of the first four rows
  // expects another mode than the row before it, so a call that wrote nothing would fail.
  const struct {
    const char* name;
    int32_t mode;
  } modes[] = {{"scenario_interact_mode", 1},
               {"SCENARIO_TRAINING_MODE", 2},
               {"SCENARIO_NORMAL_MODE", 0},
               {"SCENARIO_BATTLE_MODE", 3},
               {"SIEGE", 3}};
  for (const auto& m : modes) {
    run(std::string("FUNC(\"set_scenario_mode\", \"") + m.name + "\")");
    EXPECT_EQ(part().mode, m.mode) << m.name;
  }
  run("FUNC(\"set_scenario_name\", \"The valley\")\nFUNC(\"set_scenario_description\", \"Break the gate.\")");
  EXPECT_STREQ(part().name, "The valley");
  EXPECT_STREQ(part().description, "Break the gate.");

  // One backup for every part: restoring in another part copies the first part's words there.
  for (int w = 0; w < 4; ++w) part().flags[w] = 0x100u + uint32_t(w);
  run("FUNC(\"backup_bit_flag\")");
  // The backup was taken while the scenario's own record was current. With current at 2, the
  // restore goes to parts[1], and own keeps its words.
  game_.scenario.number = 1;
  game_.scenario.parts.resize(2);
  game_.scenario.current = 2;
  run("FUNC(\"restore_bit_flag\")");
  EXPECT_EQ(game_.scenario.parts[1].flags[2], 0x102u);
  EXPECT_EQ(game_.scenario.own.flags[2], 0x102u);

  // No current part: the texts and the stage change nothing.
  game_.scenario.current = 3;
  // The stage reads 0 here, neither the 9 just given nor the 7 set earlier.
  EXPECT_EQ(run("FUNC(\"set_scenario_name\", \"x\")\nFUNC(\"set_scenario_stage\", 9)\nn = "
                "FUNC(\"get_scenario_stage\")"),
            0);
}

TEST_F(ScriptFamilies, APauseHoldsEveryWaitingScriptUntilTheGameClockPassesItsEnd) {
  // The pause of 500 starts when the script first executes, at 1000, and so ends at 1500. The
  // script goes on only when the clock is greater than that, at 1501.
  frame_clock.game_ms = 1000;
  CompiledScript a = compile_text("\"a\" { INT n WAIT { FUNC(\"pause_script\", 500) } n = 1 }");
  CompiledScript zero = compile_text("\"z\" { INT n WAIT { FUNC(\"pause_script\", 0) } n = 1 }");
  EXPECT_EQ(a.script->execute(), SCRIPT_WAITING);
  frame_clock.game_ms = 1500;
  EXPECT_EQ(a.script->execute(), SCRIPT_WAITING) << "strictly later";
  frame_clock.game_ms = 1501;
  EXPECT_EQ(a.script->execute(), SCRIPT_DONE);
  // This script was compiled at 1000 but first executes at 1501, so its pause counts from there.
  // Executing it again at 1501 does not help; 1502 does.
  EXPECT_EQ(zero.script->execute(), SCRIPT_WAITING) << "a pause of 0 ends when the clock next moves";
  EXPECT_EQ(zero.script->execute(), SCRIPT_WAITING);
  frame_clock.game_ms = 1502;
  EXPECT_EQ(zero.script->execute(), SCRIPT_DONE);
}

TEST_F(ScriptFamilies, SaveGameHandsOnItsNamesAndAnswersWhetherItSaved) {
  // Static, because a lambda without captures can use local variables only if they are static.
  static std::string seen;
  static int32_t result;
  script_imports.save_game = [](const char* name, const char* title, int32_t autosave) {
    seen = std::string(name) + "|" + title + "|" + std::to_string(autosave);
    return result;
  };
  result = 1;
  // The script gives two arguments, and the missing third arrives as autosave 0.
  EXPECT_EQ(run("n = FUNC(\"save_game\", \"chapter1\", \"The gate\")"), 1);
  EXPECT_EQ(seen, "chapter1|The gate|0");
  result = 0;
  EXPECT_EQ(run("n = FUNC(\"save_game\", \"chapter1\", \"The gate\")"), 0) << "a failed save answers 0";
  EXPECT_EQ(run("n = FUNC(\"save_game\", 5, 6)"), 0);
  EXPECT_EQ(seen, "||0") << "numbers give empty names";
}

TEST_F(ScriptFamilies, TheStopUnitProcessFlagKeepsItsLowByte) {
  // 257 is 0x101, so its low byte is 1.
  run("FUNC(\"set_stop_unit_process_flag\", 257)");
  EXPECT_EQ(game_.stop, 1);
  run("FUNC(\"set_stop_unit_process_flag\", 0)");
  EXPECT_EQ(game_.stop, 0);
}

}  // namespace
