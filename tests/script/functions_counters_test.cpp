// The scenario's counters as the scripts set, reset and read them: stopwatches, reputation, the
// citizens, the generals, the training challenges, the mission's gold bags and the delay before win.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "data/item_res.h"
#include "foundation/frame_clock.h"
#include "game/scenario.h"
#include "items/item_array.h"
#include "items/item_box.h"
#include "items/modify_item_array.h"
#include "script/script.h"
#include "script/script_calls.h"
#include "script/script_imports.h"
#include "script/script_statements.h"
#include "tests/script/script_test_support.h"
#include "tests/support/test_imports.h"

namespace {

// The scenario hook is a lambda without captures, so it reaches the running test's scenario
// through this pointer. It is good for as long as that fixture lives.
Scenario* the_scenario = nullptr;

// Each test drives the counters through compiled script text and compares the answers with
// scenario_, which it also reads and writes directly. A fresh fixture for each test means that the
// counters start anew.
class CounterFunctions : public ::testing::Test {
 protected:
  CounterFunctions() {
    the_scenario = &scenario_;
    script_imports.scenario = [] { return the_scenario; };
  }
  // The arrays, the clock and the hooks are globals that outlive the fixture, so they are put back
  // here for the next test.
  ~CounterFunctions() override {
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
    frame_clock = FrameClock{};
    use_test_imports();
  }
  // Wraps the statement in a one-block script, compiles and runs it, and returns the value the
  // call left behind. Statements are counted from 1, and the first is cast to a call unchecked, so
  // the text has to begin with a FUNC. What the script prints to stderr is swallowed.
  static int32_t call(const std::string& statement) {
    CompiledScript c = compile_text("\"t\" {\n" + statement + "\n}", "counters.SCE");
    EXPECT_EQ(c.answer, 1) << c.error();
    testing::internal::CaptureStderr();
    c.script->execute();
    testing::internal::GetCapturedStderr();
    return static_cast<CallStatement*>(c.script->statement(1))->call->value.integer;
  }
  // f("set_reputation", "-40") gives FUNC("set_reputation", -40). Empty args drop the comma too,
  // which is how the form without arguments is tested. Text arguments must bring their own quotes.
  static std::string f(const std::string& name, const std::string& args = "") {
    return "FUNC(\"" + name + "\"" + (args.empty() ? "" : ", " + args) + ")";
  }
  Scenario scenario_;
};

TEST_F(CounterFunctions, SettersStoreOrResetAndGettersReadTheScenariosNumbers) {
  scenario_.count_time[0] = 11;
  scenario_.count_time[1] = 22;
  scenario_.count_time[2] = 33;
  scenario_.citizens_killed = 4;
  scenario_.fcitizens_killed = 5;
  scenario_.enemies_bribed = 6;
  scenario_.bribe_cost = 700;
  scenario_.houses_burnt = 8;
  scenario_.citizens_saved = 9;
  struct Case {
    const char* setter;
    const char* args;
    const char* getter;
    int32_t read_before, read_after;
  };
  // The rows share one scenario and run in order: the last one expects to read the 90 that the
  // first one stored.
  const Case cases[] = {
      {"set_objective_count_time", "90", "get_objective_count_time", 0, 90},
      {"set_scenario_count_time", "", "get_scenario_count_time", 11, 0},
      {"set_scenario_count_time_2", "", "get_scenario_count_time_2", 22, 0},
      {"set_scenario_count_time_3", "", "get_scenario_count_time_3", 33, 0},
      {"set_reputation", "-40", "get_reputation", 0, -40},
      {"set_citizen_killed_count", "", "get_citizen_killed_count", 4, 0},
      {"set_fcitizen_killed_count", "", "get_fcitizen_killed_count", 5, 0},
      {"set_enemy_bribed_count", "", "get_enemy_bribed_count", 6, 0},
      {"set_total_food", "12", "get_total_food", 0, 12},
      {"set_citizen_saved", "", "get_citizen_saved", 9, 0},
      {"set_house_burnt_count", "", "get_house_burnt_count", 8, 0},
      {"set_objective_count_time", "", "get_objective_count_time", 90, 0},  // no argument: 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setter);
    EXPECT_EQ(call(f(c.getter)), c.read_before);
    EXPECT_EQ(call(f(c.setter, c.args)), 1);
    EXPECT_EQ(call(f(c.getter)), c.read_after);
  }
  // Resetting the bribes leaves what they cost.
  EXPECT_EQ(call(f("get_enemy_bribed_cost")), 700);
  // The rescue numbers are read straight from the scenario, not through a script getter.
  EXPECT_EQ(call(f("set_scenario_rescue_count", "3")), 1);
  EXPECT_EQ(call(f("set_scenario_rescue_limit", "10")), 1);
  EXPECT_EQ(scenario_.rescue_count, 3);
  EXPECT_EQ(scenario_.rescue_limit, 10);
  // 257 does not fit in a byte; the field has to end as 1.
  EXPECT_EQ(call(f("set_food_can_be_picked", "257")), 1);
  EXPECT_EQ(scenario_.food_can_be_picked, 1);
}

// The sum stops at the ends of the range instead of wrapping: INT32_MAX - 5 plus 100 stays
// INT32_MAX and does not turn negative.
TEST_F(CounterFunctions, ReputationAddsWithinThe32BitRange) {
  struct Case {
    int32_t from, add, to;
  };
  const Case cases[] = {
      {10, -25, -15}, {INT32_MAX - 5, 100, INT32_MAX}, {INT32_MIN + 5, -100, INT32_MIN}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    scenario_.reputation = c.from;
    EXPECT_EQ(call(f("add_reputation", std::to_string(c.add))), 1);
    EXPECT_EQ(scenario_.reputation, c.to);
  }
}

TEST_F(CounterFunctions, AStopwatchLeftRunningStopsAtTheTop) {
  scenario_.count_time[0] = INT32_MAX - 10;
  scenario_.count_time[1] = 5;
  int8_t end_state = 0;
  // A step of 20 would carry the first stopwatch 10 past INT32_MAX, so it stays at the top, while
  // the second goes from 5 to 25 as usual.
  scenario_.update_countdown(20, true, true, false, end_state);
  EXPECT_EQ(scenario_.count_time[0], INT32_MAX);
  EXPECT_EQ(scenario_.count_time[1], 25);
}

// The answer is the old count: two calls answer 0 and 1 and leave 2 stored.
TEST_F(CounterFunctions, CitizensSavedAnswerTheCountBeforeTheyRise) {
  EXPECT_EQ(call(f("increase_citizen_saved")), 0);
  EXPECT_EQ(call(f("increase_citizen_saved")), 1);
  EXPECT_EQ(scenario_.citizens_saved, 2);
}

TEST_F(CounterFunctions, TheGeneralsListHoldsThirtyOneAndRemovesOnlyWhatItLists) {
  // Stores 101 to 131, so the general at index i is 101 + i until one is removed.
  for (int i = 1; i <= 31; ++i) call(f("add_scenario_general", std::to_string(i + 100)));
  EXPECT_EQ(scenario_.general_count, 31);
  // A full list still answers 1; the unchanged count is the sign that nothing was added.
  EXPECT_EQ(call(f("add_scenario_general", "500")), 1);  // the 32nd
  EXPECT_EQ(scenario_.general_count, 31);
  EXPECT_EQ(call(f("remove_scenario_general", "999")), 1);
  EXPECT_EQ(call(f("remove_scenario_general", "0")), 1);
  EXPECT_EQ(scenario_.general_count, 31);
  EXPECT_EQ(call(f("remove_scenario_general", "102")), 1);
  EXPECT_EQ(scenario_.general_count, 30);
  // Removing 102 from index 1 closes the gap, so 103 moves down from index 2.
  EXPECT_EQ(scenario_.generals[1], 103);
  // The list has a free place again at 30, so it is the 0 itself that is turned away, not a lack
  // of room.
  EXPECT_EQ(call(f("add_scenario_general", "0")), 1);
  EXPECT_EQ(scenario_.general_count, 30);
}

// Upper and lower case are alike in the attribute text, and challenge 1 is kept at index 0. A text
// outside the four names, such as MAGIC, falls to attribute 0 and is still accepted, whereas
// challenge numbers 0 and 6 are refused.
TEST_F(CounterFunctions, ChallengesAreNamedByAttributeTextAndNumberedOneToFive) {
  struct Case {
    const char* attribute;
    int32_t challenge;
    // Kept as a signed byte: 0x181 loses its high bits, becomes 0x81 and reads back as -127.
    int32_t flag;
    int32_t stored_at[2];  // attribute, challenge index; -1: nothing stored
    int32_t answer;
  };
  const Case cases[] = {
      {"strength", 1, 3, {0, 0}, 1},   {"DEXTERITY", 5, -2, {1, 4}, 1}, {"Leadership", 2, 0x181, {2, 1}, 1},
      {"defense", 3, 7, {3, 2}, 1},    {"MAGIC", 4, 9, {0, 3}, 1},      {"STRENGTH", 6, 9, {-1, -1}, 0},
      {"STRENGTH", 0, 9, {-1, -1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + " " + std::to_string(c.challenge));
    const std::string which = "\"" + std::string(c.attribute) + "\", " + std::to_string(c.challenge);
    EXPECT_EQ(call(f("set_challenge_flag", which + ", " + std::to_string(c.flag))), c.answer);
    EXPECT_EQ(call(f("set_challenge_restart_duration", which + ", 4500")), c.answer);
    // A refused challenge number has no slot to look into, so the getter's 0 is all there is to
    // compare.
    if (c.stored_at[0] < 0) {
      EXPECT_EQ(call(f("get_challenge_flag", which)), 0);
      continue;
    }
    // Reading through the hook shows which slot was written; the script getter alone would agree
    // with a setter that used the same wrong slot.
    EXPECT_EQ(*script_imports.challenge_flag(c.stored_at[0], c.stored_at[1]), int8_t(c.flag));
    EXPECT_EQ(call(f("get_challenge_flag", which)), int8_t(c.flag));
    EXPECT_EQ(call(f("get_challenge_restart_duration", which)), 4500);
  }
  EXPECT_EQ(call(f("set_challenge_duration", "6000")), 1);
  EXPECT_EQ(call(f("get_challenge_duration")), 6000);
  EXPECT_EQ(call(f("set_delay_before_win", "2500")), 1);
  EXPECT_EQ(*script_imports.victory_delay(), 2500u);
}

TEST_F(CounterFunctions, TheRunningBattleAndThePartsPassedTime) {
  EXPECT_EQ(call(f("battle_is_in_game")), 0);
  // Replaces the hook within the test; the fixture's destructor restores it.
  script_imports.battle_running = [] { return true; };
  EXPECT_EQ(call(f("battle_is_in_game")), 1);
  scenario_.part_start_time = 1000;
  // The passed time is the game clock less the part's start: 7500 - 1000 = 6500.
  frame_clock.game_ms = 7500;
  EXPECT_EQ(call(f("get_scenario_passed_real_time")), 6500);
}

// A box named K4_GOLDBAG gets the item type called K4_LGOLDBAG as its content, keeps its content
// level and is renamed K4_Barrels. A second box of the same type without that name is left alone,
// so the box's name decides and not its type.
TEST_F(CounterFunctions, TheMissionsGoldBagsBecomeRealGold) {
  ItemInfo box;
  box.class_code = ItemArray::CLASS_BOX;
  box.name = "ITEM\\CHEST";
  const int16_t box_type = item_res.add(box);
  ItemInfo bag;
  bag.name = "K4_LGOLDBAG";
  const int16_t gold = item_res.add(bag);
  const int32_t named = item_array.create(box_type);
  const int32_t other = item_array.create(box_type);
  std::snprintf(item_array[named]->name, Item::NAME_SIZE, "%s", "K4_GOLDBAG");
  auto* chest = static_cast<ItemBox*>(item_array[named]->as_box());
  chest->content_type = 1;
  chest->content_level = 3;
  EXPECT_EQ(call(f("change_mission_gold_to_real_gold")), 1);
  EXPECT_EQ(chest->content_type, gold);
  EXPECT_EQ(chest->content_level, 3);
  EXPECT_STREQ(chest->name, "K4_Barrels");
  EXPECT_EQ(static_cast<ItemBox*>(item_array[other]->as_box())->content_type, 0);
}

}  // namespace
