// Finish, date and time functions: the outcome by name, the start date with its own day, the time
// limit and its countdown, the date and time getters with their result types, the part to run next
// and the world view's reach.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/date.h"
#include "game/game_date.h"
#include "game/scenario.h"
#include "script/script.h"
#include "script/script_calls.h"
#include "script/script_imports.h"
#include "script/script_statements.h"
#include "tests/script/script_test_support.h"
#include "world/camera_manager.h"
#include "world/light_system.h"

namespace {

// Compiles small scripts of one call each, runs them and compares the value left in the call with
// the calendar, scenario, lights or camera behind it. The game's side comes from the two variables
// here, handed out by lambdas in the import slots; those lambdas capture nothing, so what they
// reach has to live at file scope. The constructor sets the variables and the calendar anew for
// each test, and the destructor puts back the light tables and the fog distance. The helpers
// integer and real also check the result's type, so a right number of the wrong type fails.
int8_t finish_state = 0;
// Points at the running test's own scenario_, so it is good only while that fixture lives. Null
// plays a game without a scenario.
Scenario* scenario = nullptr;

class GameTimeFunctions : public ::testing::Test {
 protected:
  GameTimeFunctions() {
    finish_state = 0;
    scenario = &scenario_;
    script_imports.finish_state = [] { return finish_state; };
    script_imports.set_finish_state = [](int8_t state) { finish_state = state; };
    script_imports.scenario = [] { return scenario; };
    // A fixed first day, so a test that sets no date still starts from a known calendar.
    game_info.init(2002, 1, 1);
  }
  ~GameTimeFunctions() override {
    // The start date test fills these global tables; they are emptied along with the light in
    // force, so later tests do not start with its lights.
    light_system.set_tables({}, {}, {});
    light_system.current.clear();
    camera_manager.fog_distance = CameraManager::DEFAULT_FOG_DISTANCE;
  }

  // Runs one FUNC call and answers its value; `err` gets what it said.
  ScriptValue call(const std::string& func, std::string* err = nullptr) {
    CompiledScript c = compile_text("\"t\" {\n" + func + "\n}", "time.SCE");
    EXPECT_EQ(c.answer, 1) << c.error();
    // The capture covers the run alone and is ended by the read below, even when the caller does
    // not ask for the text.
    testing::internal::CaptureStderr();
    c.script->execute();
    const std::string said = testing::internal::GetCapturedStderr();
    if (err) *err = said;
    // Statements count from 1. The cast is unchecked, so func must be a plain call statement. The
    // value is returned as a copy because the script is destroyed on leaving.
    return static_cast<CallStatement*>(c.script->statement(1))->call->value;
  }
  int32_t integer(const std::string& func) {
    const ScriptValue v = call(func);
    EXPECT_EQ(v.type, ScriptValueType::integer) << func;
    return v.integer;
  }
  float real(const std::string& func) {
    const ScriptValue v = call(func);
    EXPECT_EQ(v.type, ScriptValueType::real) << func;
    return v.real;
  }

  Scenario scenario_;
};

TEST_F(GameTimeFunctions, TheFinishIsWinOrLoseByNameAndNothingElse) {
  // Each row gives the name, the state before and the state expected. "WIN" starting from 2 shows
  // that case is ignored and that a finish can be replaced; "WINNER" shows that the whole name
  // must match.
  struct Case {
    const char* text;
    int8_t from;
    int8_t to;
  } cases[] = {{"win", 0, 1}, {"WIN", 2, 1}, {"Lose", 0, 2}, {"draw", 0, 0}, {"", 0, 0}, {"WINNER", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    finish_state = c.from;
    // The answer is 1 even for a name that sets nothing, so a script cannot learn from it whether
    // the finish was taken.
    EXPECT_EQ(integer(std::string("FUNC(\"set_game_finish\", \"") + c.text + "\")"), 1);
    EXPECT_EQ(finish_state, c.to);
    // A win and a loss both read as 1 here; the getter does not tell them apart.
    EXPECT_EQ(integer("FUNC(\"is_game_finish\")"), c.to != 0 ? 1 : 0);
  }
}

TEST_F(GameTimeFunctions, TheTimeLimitCountsDownInGameClockAndZeroNeverEnds) {
  EXPECT_EQ(integer("FUNC(\"set_game_time_limit\", 60000)"), 1);
  EXPECT_EQ(scenario_.own.time_limit, 60000);
  EXPECT_EQ(integer("FUNC(\"get_game_time_limit\")"), 60000);
  int8_t end = 0;
  // 60000 less the 1000 that passed leaves 59000, and the end stays unset.
  scenario_.update_countdown(1000, true, true, false, end);
  EXPECT_EQ(integer("FUNC(\"get_game_time_limit\")"), 59000);
  EXPECT_EQ(end, 0);
  // Taking the remaining 59000 brings the limit to exactly zero, which already ends the game. The
  // 2 is the same code that "Lose" sets.
  scenario_.update_countdown(59000, true, true, false, end);
  EXPECT_EQ(end, 2);

  // The countdown writes its result through this variable, so the 2 from above must go before the
  // next check.
  end = 0;
  integer("FUNC(\"set_game_time_limit\", 0)");
  // A hundred steps of 100000 would use up any limit set above; a limit of 0 means none.
  for (int i = 0; i < 100; ++i) scenario_.update_countdown(100000, true, true, false, end);
  EXPECT_EQ(end, 0);

  // A numbered scenario: its current part's record.
  scenario_.number = 2;
  scenario_.parts.resize(2);
  // Parts count from 1, so part 2 is parts[1], and the first part's record must stay untouched.
  scenario_.current = 2;
  integer("FUNC(\"set_game_time_limit\", 5000)");
  EXPECT_EQ(scenario_.parts[1].time_left, 5000);
  EXPECT_EQ(scenario_.parts[0].time_left, 0);
}

TEST_F(GameTimeFunctions, TheStartDateSetsTheCalendarItsDayAndTheLightsOfTheMinute) {
  LightSet night, morning, noon;
  night.set_name("Night");
  morning.set_name("Morning");
  noon.set_name("Noon");
  // The three keys begin at minutes 0, 360 and 720. The light in force is that of the last key
  // reached, so minute 700 still has key 2 and minute 720 has key 3.
  light_system.set_tables({night, morning, noon}, {},
                          {DayKey{1, 0.0f, 0.0f}, DayKey{2, 360.0f, 0.0f}, DayKey{3, 720.0f, 0.0f}});
  // The minute is held between the day start and the day's length, and the light follows the held
  // value: 1300 in a day of 1200 becomes 1200 and so takes key 3.
  struct Case {
    int minute, day_start, minutes_per_day;
    float time;
    int key;
  } cases[] = {
      {300, 360, 1200, 360.0f, 2},    // before the day start: the day start
      {1300, 360, 1200, 1200.0f, 3},  // after the day's end: its end
      {700, 0, 1440, 700.0f, 2},     {720, 0, 1440, 720.0f, 3}, {100, 0, 1440, 100.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minute);
    // The calendar is first moved to another date, one day on and with an hour played, so the
    // checks can tell what the call resets from what it keeps.
    game_info.init(2010, 1, 1);
    game_info.next_day();
    game_info.play_seconds = 3600;
    const std::string args = std::to_string(c.minute) + ", " + std::to_string(c.day_start) + ", " +
                             std::to_string(c.minutes_per_day);
    EXPECT_EQ(integer("FUNC(\"set_game_start_date\", 2002, 6, 3, " + args + ")"), 1);
    EXPECT_EQ(game_info.start_day, Date::julian(2002, 6, 3));
    EXPECT_EQ(game_info.current_day, Date::julian(2002, 6, 3));
    EXPECT_EQ(game_info.daily_cycle, 0) << "the calendar starts again";
    EXPECT_EQ(game_info.play_seconds, 3600u) << "the real time played stays";
    EXPECT_EQ(game_info.time_of_day, c.time);
    EXPECT_EQ(game_info.day_start, float(c.day_start));
    EXPECT_EQ(game_info.minutes_per_day, float(c.minutes_per_day));
    EXPECT_EQ(light_system.current_key(), c.key);
    EXPECT_EQ(light_system.current.name_text(), c.key == 1 ? "Night" : c.key == 2 ? "Morning" : "Noon");
  }
  // Minute 300 with the day starting at 360: six o'clock.
  integer("FUNC(\"set_game_start_date\", 2002, 6, 3, 300, 360, 1200)");
  EXPECT_FLOAT_EQ(real("FUNC(\"get_game_hour\")"), 6.0f);
  // The day still changes at 1440, and the new day begins at the day start.
  game_info.time_of_day = 1439.9f;
  game_info.advance(1000, 1.0f);
  EXPECT_EQ(game_info.time_of_day, 360.0f);
  EXPECT_EQ(game_info.day, 4);
}

TEST_F(GameTimeFunctions, AnImpossibleStartDateOrADayStartAfterTheDaysEndChangesNothing) {
  // The faults are a month 13, a 29 February in a year without one, and a day start of 1441 in a
  // day of 1440.
  const char* bad[] = {
      "FUNC(\"set_game_start_date\", 2002, 13, 1, 0, 0, 1440)",
      "FUNC(\"set_game_start_date\", 2003, 2, 29, 0, 0, 1440)",
      "FUNC(\"set_game_start_date\", 2002, 6, 3, 0, 1441, 1440)",
  };
  for (const char* f : bad) {
    SCOPED_TRACE(f);
    game_info.init(2002, 1, 1);
    // Set away from its starting value, so that a call writing the time before it refuses would
    // show.
    game_info.time_of_day = 500.0f;
    std::string said;
    const ScriptValue v = call(f, &said);
    EXPECT_EQ(v.integer, 0);
    EXPECT_EQ(game_info.current_day, Date::julian(2002, 1, 1));
    EXPECT_EQ(game_info.time_of_day, 500.0f);
    EXPECT_EQ(game_info.day_start, 0.0f);
    EXPECT_NE(said.find("time.SCE line 2: set_game_start_date"), std::string::npos) << said;
  }
  // Once per call site: the same statement run twice says it once.
  CompiledScript c =
      compile_text("\"t\" {\nFUNC(\"set_game_start_date\", 2002, 13, 1, 0, 0, 1440)\n}", "once.SCE");
  testing::internal::CaptureStderr();
  // The same compiled script has to run twice here; compiling the text again would make a new call
  // site.
  c.script->execute();
  c.script->execute();
  const std::string said = testing::internal::GetCapturedStderr();
  // Equal first and last positions mean a single mention, but they are also equal when there is
  // none, so the next line is needed as well.
  EXPECT_EQ(said.find("once.SCE"), said.rfind("once.SCE")) << said;
  EXPECT_NE(said.find("once.SCE"), std::string::npos) << said;
}

TEST_F(GameTimeFunctions, DateAndTimeGettersAndTheirResultTypes) {
  ASSERT_TRUE(game_info.init(2003, 7, 21));
  // 754.6 minutes are 12 hours and 34.6 minutes: the minute getter drops the fraction and gives
  // 34, while the hour getter keeps it and gives about 12.5766.
  game_info.time_of_day = 754.6f;
  const ScriptValue minute = call("FUNC(\"get_game_minute\")");
  EXPECT_EQ(minute.type, ScriptValueType::real);
  EXPECT_EQ(minute.real, 34.0f) << "the whole minute as a real, not its integer bits";
  EXPECT_NEAR(real("FUNC(\"get_game_hour\")"), 12.5766f, 1e-4f);
  game_info.time_of_day = 810.0f;
  EXPECT_FLOAT_EQ(real("FUNC(\"get_game_hour\")"), 13.5f);
  EXPECT_EQ(real("FUNC(\"get_game_minute\")"), 30.0f);
  EXPECT_EQ(integer("FUNC(\"get_game_date\")"), Date::julian(2003, 7, 21));
  EXPECT_EQ(integer("FUNC(\"get_game_day\")"), 21);
  EXPECT_EQ(integer("FUNC(\"get_game_month\")"), 7);
  EXPECT_EQ(integer("FUNC(\"get_game_year\")"), 2003);
  EXPECT_EQ(integer("FUNC(\"calculate_date\", 2004, 2, 29)"), Date::julian(2004, 2, 29));
  // A date that does not exist gives -1. 29 February passes in 2004, a leap year, and fails in
  // 2003.
  EXPECT_EQ(integer("FUNC(\"calculate_date\", 2004, 13, 1)"), -1);
  EXPECT_EQ(integer("FUNC(\"calculate_date\", 2003, 2, 29)"), -1);
}

TEST_F(GameTimeFunctions, TheNextPartIsOnlyOneTheScenarioHas) {
  scenario_.number = 1;
  scenario_.parts.resize(2);
  scenario_.current = scenario_.requested = 1;
  EXPECT_EQ(integer("FUNC(\"change_scenario_step\", 1)"), 1) << "the current part";
  EXPECT_EQ(scenario_.requested, 1);
  // With two parts, 3 lies just past the end and 0 just below the first. Both are refused with a
  // message, and the earlier request stands.
  for (const char* bad : {"FUNC(\"change_scenario_step\", 3)", "FUNC(\"change_scenario_step\", 0)"}) {
    std::string said;
    EXPECT_EQ(call(bad, &said).integer, 0) << bad;
    EXPECT_EQ(scenario_.requested, 1) << bad;
    EXPECT_NE(said.find("has no part"), std::string::npos) << said;
  }
  EXPECT_EQ(integer("FUNC(\"change_scenario_step\", 2)"), 1);
  EXPECT_EQ(scenario_.requested, 2);
  EXPECT_EQ(scenario_.current, 1) << "switched by the game's next logic pass";
}

TEST_F(GameTimeFunctions, WithoutAScenarioThereIsNoLimitAndNoPartToAskFor) {
  // The next fixture's constructor points this at a scenario again, so it needs no undoing.
  scenario = nullptr;
  // Setting a limit still answers 1 with no scenario to hold it, while asking for a part answers
  // 0.
  EXPECT_EQ(integer("FUNC(\"set_game_time_limit\", 60000)"), 1);
  EXPECT_EQ(integer("FUNC(\"get_game_time_limit\")"), 0);
  EXPECT_EQ(integer("FUNC(\"change_scenario_step\", 1)"), 0);
}

TEST_F(GameTimeFunctions, TheFogDistanceIsTheWorldViewsReach) {
  // Holds in any test order because the destructor puts the default back.
  EXPECT_EQ(camera_manager.fog_distance, 4096.0f);
  EXPECT_EQ(integer("FUNC(\"set_fog_distance\", 1500)"), 1);
  EXPECT_EQ(camera_manager.fog_distance, 1500.0f);
}

}  // namespace
