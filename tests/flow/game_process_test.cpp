// Scenario progress on the game object: awards given once, a losing condition beating a win in the
// same frame, the victory delay (0 included) and its wait for a cut scene, optional objectives
// failed at victory, the slot limits, the challenge timers and the flag words.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/item_res.h"
#include "data/level_res.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "foundation/game_set.h"
#include "foundation/mem.h"
#include "game/command_prompt.h"
#include "game/game_date.h"
#include "game/place_array.h"
#include "game/territory_array.h"
#include "items/barrack.h"
#include "items/facility_array.h"
#include "items/unit_equipment.h"
#include "nations/nation_array.h"
#include "nations/talk_res.h"
#include "platform/os/os_path.h"
#include "screens/vict_interface.h"
#include "tests/support/test_support.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/light_system.h"

namespace {

// Runs the scenario's progress step and the play tick against the program's global objects, such
// as game, battle, frame_clock and sys. Since these outlive a test, the constructor puts back the
// state that the progress checks depend on, and tests that fill other globals empty them at their
// end. Most progress tests add slots with objective(), then move the clock and run game.process()
// through tick(). Tests of the whole frame set the elapsed time themselves and call
// game.play_tick().
class GameProcessTest : public ::testing::Test {
 protected:
  GameProcessTest() {
    wire_services();
    for (EndCondition& c : game.end_conditions) c.clear();
    game.end_condition_count = 0;
    game.end_state = 0;
    game.gold = 0;
    game.victory_delay = game.victory_time = 0;
    game.cut_scene = 0;
    game.scenario.reset();
    std::memset(game.challenge_restart, 0, sizeof game.challenge_restart);
    game.challenge_duration = 0;
    battle.state = Battle::STATE_RUNNING;
    vict_interface.close();
    // The clock starts away from 0 because the tests read a victory_time of 0 as no wait running.
    frame_clock.game_ms = 10000;
    frame_clock.game_elapsed_ms = 0;
    sys.game_speed = 1.0f;
  }
  ~GameProcessTest() override {
    // Clears the slots so that the descriptions allocated in objective() do not carry over into
    // the next test.
    for (EndCondition& c : game.end_conditions) c.clear();
    game.end_condition_count = 0;
    battle.state = 0;
  }
  // A slot with a description.
  EndCondition& objective(int type, int finish = 0) {
    // add_end_condition() returns a number counted from 1, so slot n sits at index n - 1. With all
    // 40 slots taken it returns 0 and the index would be -1, so call this only while a slot is
    // free.
    const int n = game.add_end_condition();
    EndCondition& c = game.end_conditions[n - 1];
    c.type = static_cast<uint8_t>(type);
    c.finish = static_cast<int16_t>(finish);
    // Two bytes hold "x" and its terminator. The text does not matter, only that there is one: a
    // slot without a description does not count as an open objective.
    c.description = static_cast<char*>(mem_get(2));
    std::strcpy(c.description, "x");
    return c;
  }
  // Moves the absolute clock and the frame's elapsed time together, since the victory wait goes by
  // the former and the challenge timers by a span of time. Only process() runs here, so calendar,
  // places and units stay still.
  void tick(uint32_t ms) {
    frame_clock.game_ms += ms;
    frame_clock.game_elapsed_ms = static_cast<int32_t>(ms);
    game.process();
  }
};

TEST_F(GameProcessTest, AwardsAreGivenOnceEvenWhenTheFinishChangesAgain) {
  // The reference is kept while further slots are added, which relies on the slots not moving in
  // memory.
  EndCondition& met = objective(0, 1);
  met.gold_award = 100;
  EndCondition& optional = objective(2, 1);
  optional.gold_award = 7;
  EndCondition& losing = objective(1, 1);  // losing conditions award nothing
  losing.gold_award = 1000;
  // A delay far longer than the ticks below keeps the victory out of this test, so only the awards
  // act.
  game.victory_delay = 1000000;
  tick(10);
  // 100 from the required objective plus 7 from the optional one; the losing condition's 1000 must
  // not show up.
  EXPECT_EQ(game.gold, 107);
  // Dropping to 0 and returning to 1 looks like a fresh success. Only the awarded mark stops a
  // second payment, which would make the gold 207.
  met.finish = 0;
  tick(10);
  met.finish = 1;
  tick(10);
  EXPECT_EQ(game.gold, 107);
  EXPECT_EQ(met.awarded, 1);
  EXPECT_EQ(losing.awarded, 0);
}

TEST_F(GameProcessTest, EndConditionTable) {
  const struct {
    const char* what;
    int required_finish;  // -1: no required objective
    int losing_finish;    // -1: no losing condition
    // The wait begins in the tick that first finds the objective met. With 500 ms, four ticks of
    // 100 ms reach 300 ms after that moment and the sixth reaches exactly 500, which is enough.
    uint32_t delay;
    uint8_t cut_scene;
    int ticks;  // of 100 ms
    int8_t end_state;
  } cases[] = {
      {"delay 0: victory in the frame the objective is met", 1, -1, 0, 0, 1, 1},
      {"an open objective: no victory", 0, -1, 0, 0, 5, 0},
      {"a lost condition beats a met objective in the same frame", 1, 2, 0, 0, 1, 2},
      {"a losing condition not yet lost", 1, 0, 0, 0, 1, 1},
      {"the delay is waited for", 1, -1, 500, 0, 4, 0},
      {"the delay has passed", 1, -1, 500, 0, 6, 1},
      {"a cut scene holds the victory", 1, -1, 0, 1, 5, 0},
      {"no required objective with a description: met at once", -1, -1, 0, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share one fixture, so each row must undo what the row before left. The clock runs
    // on between rows, which is harmless because the delay is measured from the moment the
    // objective is met.
    for (EndCondition& e : game.end_conditions) e.clear();
    game.end_condition_count = 0;
    game.end_state = 0;
    game.victory_time = 0;
    game.victory_delay = c.delay;
    game.cut_scene = c.cut_scene;
    vict_interface.close();
    if (c.required_finish >= 0) objective(0, c.required_finish);
    if (c.losing_finish >= 0) objective(1, c.losing_finish);
    // The slot makes the count nonzero. With no slots at all there is no victory, as
    // NoSlotsNeverWin shows, so this row needs an empty one to be met at once.
    if (c.required_finish < 0) game.add_end_condition();  // a slot without a description
    for (int i = 0; i < c.ticks; ++i) tick(100);
    EXPECT_EQ(game.end_state, c.end_state);
    // The victory screen opens for end state 1 only; a loss, state 2, must leave it closed.
    EXPECT_EQ(vict_interface.is_active(), c.end_state == 1 ? 1 : 0);
  }
  // The cut scene ends: the victory follows.
  game.cut_scene = 0;
  tick(100);
  EXPECT_EQ(game.end_state, 1);
}

TEST_F(GameProcessTest, VictoryMeetsObjectivesOfTypeThreeAndFailsOpenOptionalsExceptInScenarioFive) {
  for (int scenario : {1, 5}) {
    SCOPED_TRACE(scenario);
    for (EndCondition& e : game.end_conditions) e.clear();
    game.end_condition_count = 0;
    game.end_state = 0;
    game.victory_time = 0;
    game.scenario.reset();
    // Scenario 1 stands for the ordinary case and 5 for the exception that leaves open optional
    // objectives alone.
    game.scenario.number = scenario;  // no part records: the progress uses none
    objective(0, 1);
    EndCondition& at_victory = objective(3, 0);
    EndCondition& optional = objective(2, 0);
    EndCondition& disabled = objective(3, 0);
    disabled.enabled = 0;
    // The delay is still 0 from the constructor, so the victory and the changes to the other slots
    // fall in this one tick.
    tick(100);
    EXPECT_EQ(game.end_state, 1);
    EXPECT_EQ(at_victory.finish, 1);
    // A disabled slot of type 3 is passed over, although an enabled one is set to 1 at victory.
    EXPECT_EQ(disabled.finish, 0);
    EXPECT_EQ(optional.finish, scenario == 5 ? 0 : 2);
  }
  game.scenario.reset();
}

TEST_F(GameProcessTest, NoSlotsNeverWinAndTheVictoryTimeRestartsWhenAnObjectiveDropsOut) {
  // Ten seconds with a delay of 0 would be ample for a victory, so an empty slot table must not
  // count as all objectives met.
  for (int i = 0; i < 10; ++i) tick(1000);
  EXPECT_EQ(game.end_state, 0);
  EXPECT_EQ(game.victory_time, 0u);
  game.victory_delay = 1000;
  EndCondition& req = objective(0, 1);
  // The clock stands at 20000 here, so the wait starts at 20600.
  tick(600);
  const uint32_t first = game.victory_time;
  EXPECT_NE(first, 0u);
  req.finish = 0;
  tick(600);
  // An objective that opens again cancels the wait instead of pausing it.
  EXPECT_EQ(game.victory_time, 0u);
  req.finish = 1;
  // The wait starts anew at 21800. The next tick, at 22400, is 600 ms into it; counted from the
  // first start at 20600 it would be 1800 ms and win too early. The last tick, at 23000, makes
  // 1200 ms and passes the delay of 1000.
  tick(600);
  tick(600);
  EXPECT_EQ(game.end_state, 0) << "600 ms since it was met again";
  tick(600);
  EXPECT_EQ(game.end_state, 1);
}

TEST_F(GameProcessTest, SlotLimits) {
  // Both calls on an empty table return 0 and must not take the count below it.
  EXPECT_EQ(game.del_end_condition(), 0);
  EXPECT_EQ(game.remove_end_condition(0), 0);
  for (int i = 1; i <= 40; ++i) EXPECT_EQ(game.add_end_condition(), i);
  // The 41st slot is refused with 0, the value that can never be a slot number, and the count
  // stays at 40.
  EXPECT_EQ(game.add_end_condition(), 0);
  EXPECT_EQ(game.end_condition_count, 40);
  EXPECT_EQ(game.del_end_condition(), 39);
  // Taking out slot 3 from the middle still gives 39, unlike del_end_condition(), which lowered
  // the number by one.
  EXPECT_EQ(game.remove_end_condition(3), 39);
  EXPECT_EQ(game.end_conditions[0].enabled, 1);
}

TEST_F(GameProcessTest, ChallengeTimersCountDownByMode) {
  game.challenge_duration = 500;
  game.challenge_restart[2][4] = 300;
  tick(400);  // normal mode: the restart timers
  // Outside training the duration is left alone, while the restart timer of 300 ms loses 400 and
  // must stop at 0 instead of running below it.
  EXPECT_EQ(game.challenge_duration, 500u);
  EXPECT_EQ(game.challenge_restart[2][4], 0u) << "stops at 0";
  game.scenario.set_mode(Scenario::TRAINING);
  game.challenge_restart[0][0] = 300;
  tick(400);
  // In training the roles swap: 500 less 400 leaves 100, and the restart timer keeps its 300.
  EXPECT_EQ(game.challenge_duration, 100u);
  EXPECT_EQ(game.challenge_restart[0][0], 300u);
}

TEST_F(GameProcessTest, FlagWordsOfTheCurrentRecord) {
  // Scenario 0: the own record.
  game.set_scenario_bit_flag(1, 1);
  // Flag n is bit n - 1, and each of the four setters writes its own word: flag 32 gives
  // 0x80000000, while flags 4 and 5 give 0x08 + 0x10 = 0x18. Clearing flag 4 then leaves 0x10.
  game.set_scenario_event_bit_flag(1, 1);
  game.set_scenario_event_bit_flag_2(32, 1);
  game.set_scenario_event_bit_flag_3(4, 1);
  game.set_scenario_event_bit_flag_3(5, 1);
  EXPECT_EQ(game.scenario.own.flags[0], 1u);
  EXPECT_EQ(game.scenario.own.flags[1], 1u);
  EXPECT_EQ(game.scenario.own.flags[2], 0x80000000u);
  EXPECT_EQ(game.scenario.own.flags[3], 0x18u);
  game.set_scenario_event_bit_flag_3(4, 0);
  EXPECT_EQ(game.scenario.own.flags[3], 0x10u);
  EXPECT_EQ(game.get_scenario_event_bit_flag_2(32), 1);
  EXPECT_EQ(game.get_scenario_bit_flag(2), 0);
  // Resets the event word, flags[1], and must leave the scenario word, flags[0], as it was.
  game.reset_scenario_event_bit_flag();
  EXPECT_EQ(game.scenario.own.flags[1], 0u);
  EXPECT_EQ(game.scenario.own.flags[0], 1u);
  // A numbered scenario: its current part's words.
  game.scenario.number = 1;
  game.scenario.parts.resize(2);
  // The current part is counted from 1, so part 2 is parts[1]. Flag 3 is bit 2, hence the 4
  // expected in its first word.
  game.scenario.current = 2;
  game.set_scenario_bit_flag(3, 1);
  EXPECT_EQ(game.scenario.parts[1].flags[0], 4u);
  EXPECT_EQ(game.scenario.parts[0].flags[0], 0u);
  EXPECT_EQ(game.current_part_record(), &game.scenario.parts[1]);
  game.scenario.reset();
}

TEST_F(GameProcessTest, FlagNumbersOutside1To32AndValuesAbove1TouchNoOtherFlag) {
  // Flags 0, 1, 32, 33 and -1 set to 0, 1 and 2 in every word, from all flags clear and all set.
  constexpr uint32_t PATTERNS[] = {0u, 0xFFFFFFFFu, 0x5A5A5A5Au};
  struct Case {
    int n;
    int value;
    int bit;  // the flag's bit, -1 for none
  } cases[] = {{0, 0, -1},  {0, 1, -1},  {0, 2, -1},  {1, 0, 0},   {1, 1, 0},
               {1, 2, 0},   {32, 0, 31}, {32, 1, 31}, {32, 2, 31}, {33, 0, -1},
               {33, 1, -1}, {33, 2, -1}, {-1, 0, -1}, {-1, 1, -1}, {-1, 2, -1}};
  for (int word = 0; word < 4; ++word)
    for (uint32_t pattern : PATTERNS)
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "word " << word << ", flag " << c.n << " = " << c.value << " over "
                                        << std::hex << pattern);
        game.scenario.own.flags[word] = pattern;
        // Flag numbers out of range are reported on stderr, so the output is caught and dropped
        // here; the next test checks its text.
        testing::internal::CaptureStderr();
        game.set_flag_bit(word, c.n, c.value, "PART1.SCE", 12);
        const int read = game.get_flag_bit(word, c.n, "PART1.SCE", 13);
        testing::internal::GetCapturedStderr();
        uint32_t expect = pattern;
        // Any nonzero value sets the flag, so 2 acts as 1 and does not spill into the neighbouring
        // bit. Flag 32 set to 0 over 0xFFFFFFFF leaves 0x7FFFFFFF.
        if (c.bit >= 0) expect = c.value ? pattern | (1u << c.bit) : pattern & ~(1u << c.bit);
        EXPECT_EQ(game.scenario.own.flags[word], expect);
        // Reading a flag out of range gives 0 even when the whole word is set.
        EXPECT_EQ(read, c.bit >= 0 ? (c.value != 0) : 0);
        for (int other = 0; other < 4; ++other)
          if (other != word) EXPECT_EQ(game.scenario.own.flags[other], 0u);
        // Back to 0, because the check of the other words expects them empty when the next word
        // has its turn.
        game.scenario.own.flags[word] = 0;
      }
}

TEST_F(GameProcessTest, AFlagNumberOutsideItsRangeIsToldOncePerScriptLine) {
  auto stderr_of = [](auto call) {
    testing::internal::CaptureStderr();
    call();
    return testing::internal::GetCapturedStderr();
  };
  // What has been told is remembered for the rest of the run, so this test uses file names that no
  // other test here uses; a name and line already told would print nothing.
  const std::string first = stderr_of([] { game.set_scenario_bit_flag(40, 1, "WARN_A.SCE", 7); });
  EXPECT_NE(first.find("WARN_A.SCE line 7: the flag number 40 is outside 1 to 32"), std::string::npos)
      << first;
  // The flag number is not part of what is remembered: 41 on the same line stays silent. A new
  // line, or the same line number in another file, is told again.
  EXPECT_EQ(stderr_of([] { game.set_scenario_bit_flag(41, 1, "WARN_A.SCE", 7); }), "") << "same line";
  EXPECT_NE(stderr_of([] { game.get_scenario_bit_flag(0, "WARN_A.SCE", 8); }).find("line 8"),
            std::string::npos);
  EXPECT_NE(stderr_of([] { game.get_scenario_bit_flag(0, "WARN_B.SCE", 7); }).find("WARN_B.SCE"),
            std::string::npos);
  EXPECT_EQ(stderr_of([] { game.set_scenario_bit_flag(3, 2, "WARN_A.SCE", 9); }), "") << "a good number";
}

TEST_F(GameProcessTest, APartTheScenarioDoesNotHaveIsRefusedAndTheCurrentOneSwitchesNothing) {
  game.scenario.number = 1;
  game.scenario.parts.resize(2);
  game.scenario.current = game.scenario.requested = 1;
  // With two parts, 0 and 3 lie just outside the valid numbers 1 and 2. A refusal must also leave
  // the earlier request as it was.
  for (int bad : {0, 3, -1}) {
    EXPECT_EQ(game.scenario.request_part(bad), 0) << bad;
    EXPECT_EQ(game.scenario.requested, 1) << bad;
  }
  EXPECT_EQ(game.scenario.request_part(1), 1) << "the current part: nothing to switch";
  tick(10);
  EXPECT_EQ(game.scenario.current, 1);
  game.scenario.reset();
}

TEST_F(GameProcessTest, TildeOpensThePromptOnceUnlockedPausesTheGameAndEscapeRestoresIt) {
  command_prompt.init(0, 0, 1024, 2, nullptr, -1, 1, 0, 0, 17, 0);
  // While locked, the key is not taken: the return value 0 tells the caller so, and the prompt
  // stays shut.
  EXPECT_EQ(game.command_prompt_input('~'), 0) << "locked";
  EXPECT_FALSE(command_prompt.is_active());
  command_prompt.unlocked = 1;
  EXPECT_EQ(game.command_prompt_input('a'), 0);
  EXPECT_EQ(game.command_prompt_input('~'), 1);
  EXPECT_TRUE(command_prompt.is_active());
  // Opening the prompt sets the speed to 0, and closing it must bring back the speed from before,
  // here the 1.0 set by the constructor.
  EXPECT_EQ(sys.game_speed, 0.0f);
  // The command is typed one key at a time through the same entry point, and runs only on Enter.
  // Gold starts at 0, so 25 is the award alone.
  for (char c : std::string("unit_add_gold 25")) game.command_prompt_input(c);
  EXPECT_EQ(game.command_prompt_input(CommandPrompt::KEY_ENTER), 1);
  EXPECT_EQ(game.gold, 25);
  EXPECT_EQ(game.command_prompt_input(CommandPrompt::KEY_ESCAPE), 1);
  EXPECT_FALSE(command_prompt.is_active());
  EXPECT_EQ(sys.game_speed, 1.0f);
  // The constructor does not touch this mark, so it is locked again here for later tests.
  command_prompt.unlocked = 0;
}

TEST_F(GameProcessTest, APlayTickAdvancesTheCalendarAndANewDayRollsTheWeather) {
  game_info.day_start = 360.0f;
  // A chance of 100 makes the day's roll certain to plan rain, and a rain start of 0 marks that no
  // roll has happened yet.
  light_system.rain_chance = 100.0f;
  light_system.rain_start = 0.0f;
  struct Step {
    float from;
    int32_t ms;
    float speed;
    int day;
    bool rolled;
  } steps[] = {
      {700.0f, 1000, 1.0f, 1, false},   // the minute moves on, the day does not change
      {1439.9f, 1000, 0.0f, 1, false},  // paused: nothing moves
      {1439.9f, 1000, 1.0f, 2, true},   // a new day at the day start, and the roll plans rain in it
  };
  // The steps run in order and the day carries over from one to the next, while the time of day is
  // set afresh for each.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.from);
    game_info.time_of_day = s.from;
    sys.game_speed = s.speed;
    frame_clock.game_elapsed_ms = s.ms;
    game.play_tick();
    EXPECT_EQ(game_info.day, s.day);
    if (s.rolled) {
      // One second at speed 1 is 0.4 game minutes, so 1439.9 becomes 1440.3 and passes the day's
      // 1440 minutes. The new day opens at day_start, 360, and not at the 0.3 left over.
      EXPECT_EQ(game_info.time_of_day, 360.0f);
      EXPECT_GE(light_system.rain_start, 360.0f);
    } else {
      EXPECT_EQ(light_system.rain_start, 0.0f);
      EXPECT_NEAR(game_info.time_of_day, s.from + (s.speed != 0.0f ? 0.4f : 0.0f), 1e-3f);
    }
  }
  light_system.rain_chance = light_system.rain_start = 0.0f;
}

TEST_F(GameProcessTest, APlayTickGrowsThePlacesAndChecksOneTerritory) {
  const int n = place_array.add();
  place_array[n]->set_name(0, Place::VILLAGE, "Mill");
  place_array[n]->population = 398;
  for (const char* name : {"North", "South"}) {
    const int t = territory_array.add();
    std::snprintf(territory_array[t]->name, sizeof territory_array[t]->name, "%s", name);
    // Both territories are marked as occupied with no unit anywhere, so a check clears the mark
    // and the one still set shows which has not been checked.
    territory_array[t]->nation = 1;
    territory_array[t]->occupied = 1;
  }
  frame_clock.game_elapsed_ms = 60000;
  game.play_tick();
  EXPECT_EQ(place_array[n]->population, 399);
  // Nobody stands in the first territory: it is no longer occupied, and the check moves on.
  EXPECT_EQ(territory_array[1]->occupied, 0);
  EXPECT_EQ(territory_array[2]->occupied, 1);
  // One territory is checked in each tick, and the next number waits for its turn; after the last
  // one it goes back to 1.
  EXPECT_EQ(territory_array.next_check(), 2);
  // A paused game adds no game time.
  frame_clock.game_elapsed_ms = 0;
  // With no elapsed time the place does not grow, but the territory check still takes its turn,
  // since it goes by ticks and not by game time.
  game.play_tick();
  EXPECT_EQ(place_array[n]->population, 399);
  EXPECT_EQ(territory_array[2]->occupied, 0);
  EXPECT_EQ(territory_array.next_check(), 1);
  place_array.clear();
  territory_array.clear();
}

TEST_F(GameProcessTest, ANewDayRunsTheNationsDayAndAgesTheMessages) {
  nation_array.deinit();
  talk_res.init();
  ASSERT_EQ(nation_array.create(1), 1);
  ASSERT_EQ(nation_array.create(2), 2);
  TalkMsg m;
  m.type = TALK_PROPOSE_TRADE_TREATY;
  m.from = 1;
  m.to = 2;
  const int n = talk_res.send(m, false);
  ASSERT_NE(n, 0);
  // Puts the sending date 61 days back, so the message is old enough for the next new day to
  // answer it with a rejection.
  talk_res.get_talk_msg(n).sent_date -= 61;
  const float population = nation_array[1]->population;
  // Puts the time just before the day's end, so that one second, 0.4 minutes, brings in the new
  // day.
  game_info.time_of_day = 1439.9f;
  frame_clock.game_elapsed_ms = 1000;
  game.play_tick();
  EXPECT_GT(nation_array[1]->population, population);
  EXPECT_EQ(talk_res.get_talk_msg(n).reply, TALK_REJECTED);
  // Within the day nothing of theirs moves.
  const float after = nation_array[1]->population;
  // This tick adds another 0.4 minutes early in the new day and crosses no day's end, so the daily
  // growth must not run again.
  game.play_tick();
  EXPECT_EQ(nation_array[1]->population, after);
  talk_res.init();
  nation_array.deinit();
}

// The prompt's stat words read the stats with what the unit's items add, and set the base that
// gives the value asked for; a ring that requires the strength it raises is tested without itself.
TEST_F(GameProcessTest, ThePromptsStatsShowWhatTheUnitsItemsAdd) {
  item_res.deinit();
  ItemInfo ring;
  ring.name = "RING";
  ring.class_code = 9;
  ring.type_code = 21;
  ring.width = ring.height = ring.stack_max = 1;
  ring.min_level = 1;
  ring.main_effect = UnitEquipment::STRENGTH;
  ring.main_effect_base = 5;
  ring.additional_effects.push_back({UnitEquipment::MAX_HIT_POINT, 30, 0});
  // The ring needs strength 12 and itself gives 5, so the check must leave its own bonus out.
  ring.requirements.push_back({UnitEquipment::STRENGTH, 12, 0, 1});
  const int16_t ring_type = item_res.add(ring);
  UnitType soldier;
  std::snprintf(soldier.name, sizeof soldier.name, "SOLDIER");
  soldier.hit_points = 100;
  const auto type = static_cast<int16_t>(unit_res.add(std::move(soldier)));
  const int32_t recno = unit_array.add(type);
  Unit& u = *unit_array[recno];
  // The base has to meet the ring's need before equip() is called, which then returns 1.
  u.strength_base = 12;
  ASSERT_EQ(u.equipment->equip(ring_type, 1, 1, recno), 1);

  CheatTargets& to = Game::cheat_targets();
  // Strength reads 12 + 5 = 17, and hit points read the type's 100 plus the ring's 30.
  EXPECT_EQ(to.stat(recno, CheatTargets::STRENGTH), 17);
  EXPECT_EQ(to.stat(recno, CheatTargets::MAX_HIT_POINTS_BASE), 130);
  // The value asked for is the total, so the ring's share is taken off before the base is stored:
  // 20 - 5 = 15, and for the hit points below 200 - 30 = 170.
  to.set_stat(recno, CheatTargets::STRENGTH, 20);
  EXPECT_EQ(u.strength_base, 15);
  EXPECT_EQ(to.stat(recno, CheatTargets::STRENGTH), 20);
  to.set_stat(recno, CheatTargets::MAX_HIT_POINTS_BASE, 200);
  EXPECT_EQ(u.max_hit_point_base, 170);
  // Below the ring's need without the ring, it adds nothing.
  u.strength_base = 11;
  // Counting its own bonus, the ring would see 11 + 5 = 16 and stay in force. Without it, 11 is
  // below 12, so both of its effects drop out and the bare bases 11 and 170 remain.
  EXPECT_EQ(to.stat(recno, CheatTargets::STRENGTH), 11);
  EXPECT_EQ(to.stat(recno, CheatTargets::MAX_HIT_POINTS_BASE), 170);
  unit_array.clear();
  unit_res.deinit();
  item_res.deinit();
}

TEST_F(GameProcessTest, AnExperienceAwardReachesThePartyGeneralsAndTheLevelCheatRaisesAUnit) {
  ScopedCwd cwd(sample_data_dir());
  // Directory listings remembered from before the change of working directory would not match the
  // sample data, so they are dropped here and again at the end.
  os::Path::forget_listings();
  game_set.init();
  game_set.select(game_set.find("STD"));
  level_res.init();
  struct Case {
    const char* type;
    int32_t rank;
    int32_t experience;
  };
  // The award needs both conditions at once, a party hero's type and at least the rank of general.
  // The last two rows each fail exactly one of them.
  const Case cases[] = {
      {"ZERA_OF_VOL", RANK_GENERAL, 60},
      {"KORLEM", RANK_KING, 60},
      {"BRUL_DE_KOVS", RANK_CAPTAIN, 0},  // a party hero below general rank
      {"SOLDIER", RANK_GENERAL, 0},       // not a party hero
  };
  std::vector<int32_t> units;
  for (const Case& c : cases) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", c.type);
    t.hit_points = 100;
    t.level = 1;
    const int32_t recno = unit_array.add(static_cast<int16_t>(unit_res.add(std::move(t))));
    unit_array[recno]->rank = c.rank;
    units.push_back(recno);
  }
  EndCondition& met = objective(0, 1);
  met.experience_award = 60;
  // Keeps the victory away, so the experience comes from the objective's award alone.
  game.victory_delay = 1000000;
  tick(10);
  for (size_t i = 0; i < units.size(); ++i)
    EXPECT_EQ(unit_array[units[i]]->experience, cases[i].experience) << cases[i].type;

  // Uses the captain, who got nothing from the award. Raising him to level 3 sets his experience
  // to the figure in the record of level 2, so that level and experience agree.
  Game::cheat_targets().set_level(units[2], 3);
  EXPECT_EQ(unit_array[units[2]]->level, 3);
  EXPECT_EQ(unit_array[units[2]]->experience, level_res.find(2)->experience);
  unit_array.clear();
  unit_res.deinit();
  level_res.deinit();
  game_set.free();
  os::Path::forget_listings();
}

}  // namespace

// The play tick runs the facilities: a barrack's member order brings its soldier out, then none
// while he still stands in the box.
TEST_F(GameProcessTest, APlayTickRunsTheBarracks) {
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "PIKE");
  t.hit_points = 10;
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  const int n = facility_array.add(Facility::BARRACK);
  Barrack& b = *facility_array[n]->as_barrack();
  // The box spans 50 to 150 in x and 150 to 250 in y, so the soldier who appears at x 100 stands
  // inside it and blocks the next one.
  b.set_placement(100, 200, 0, BBox{{50, 150, -64}, {150, 250, 952}});
  b.add_member(type, 4, 2, 1);
  game.play_tick();
  ASSERT_EQ(unit_array.size(), 1);
  EXPECT_EQ(unit_array[1]->position.x, 100.0f);
  EXPECT_EQ(unit_array[1]->team_id, 4);
  // Two soldiers were ordered; with one out, one is still waiting.
  EXPECT_EQ(b.spawning_count(), 1);
  game.play_tick();
  EXPECT_EQ(unit_array.size(), 1);
  // He walks out: the second comes.
  unit_array[1]->set_position(400, 200, 0);
  // At x 400 the first soldier is clear of the box, which ends at 150, so this tick can bring out
  // the second.
  game.play_tick();
  EXPECT_EQ(unit_array.size(), 2);
  facility_array.deinit();
  unit_array.clear();
  unit_res.deinit();
}
