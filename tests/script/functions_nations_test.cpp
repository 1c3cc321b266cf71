// Nation and territory functions: liking and relations by nation code, the strength that follows the
// units, and the owner of a named territory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/territory_array.h"
#include "script/script.h"
#include "script/script_calls.h"
#include "script/script_statements.h"
#include "tests/nations/nations_fixture.h"
#include "tests/script/script_test_support.h"

namespace {

// Runs one nation or territory function at a time through a compiled script, against the nations
// that NationsTest sets up, so a test can compare the script's answer with the state left behind.
class NationFunctions : public NationsTest {
 protected:
  void TearDown() override {
    territory_array.clear();
    NationsTest::TearDown();
  }
  // Wraps the call in a script of its own, runs it, and reads the answer from the call held by
  // statement 1. The cast is unchecked, so func has to be a single call statement. Whatever the
  // run writes to stderr is captured and dropped.
  int32_t call(const std::string& func) {
    CompiledScript c = compile_text("\"t\" {\n" + func + "\n}", "nations.SCE");
    EXPECT_EQ(c.answer, 1) << c.error();
    testing::internal::CaptureStderr();
    c.script->execute();
    testing::internal::GetCapturedStderr();
    return static_cast<CallStatement*>(c.script->statement(1))->call->value.integer;
  }
};

TEST_F(NationFunctions, FriendshipChangesOnlyTheFirstNationsView) {
  struct Case {
    const char* a;
    const char* b;
    int value, answer, a_for_b;
  } cases[] = {{"FRENCH", "english", 250, 1, 250},
               {"nobody", "ENGLISH", 40, 0, 250},
               {"French", "NOBODY", 40, 0, 250},
               {"FRENCH", "ENGLISH", -30, 1, -30}};
  // The rows share one pair of nations and build on each other: the two refused rows expect the
  // 250 that the first row stored, and the last row replaces it with -30.
  for (const Case& c : cases) {
    EXPECT_EQ(call(std::string("FUNC(\"set_nation_friendship\", \"") + c.a + "\", \"" + c.b + "\", " +
                   std::to_string(c.value) + ")"),
              c.answer)
        << c.a << " " << c.b;
    EXPECT_EQ(nation(1).relation(2).value, c.a_for_b);
    EXPECT_EQ(nation(2).relation(1).value, 0);
  }
  // A dissolved nation is no live nation.
  nation(3).deleted = 1;
  EXPECT_EQ(call("FUNC(\"set_nation_friendship\", \"MERCS\", \"FRENCH\", 5)"), 0);
}

TEST_F(NationFunctions, RelationStatusesFollowTheNationsRules) {
  EXPECT_EQ(call("FUNC(\"set_relation_status\", \"FRENCH\", \"ENGLISH\", 0)"), 1);
  EXPECT_EQ(nation_array.is_hostile(1, 2), 1);
  EXPECT_EQ(nation_array.is_hostile(2, 1), 1);
  pass_days(1);
  // The day counts matter: the cease-fire comes one day after the war, and the next war is tried
  // three days later, inside the five days.
  EXPECT_EQ(call("FUNC(\"set_relation_status\", \"ENGLISH\", \"FRENCH\", 1)"), 1);
  pass_days(3);
  // War within five days of the cease-fire: answered, but the cease-fire holds.
  EXPECT_EQ(call("FUNC(\"set_relation_status\", \"FRENCH\", \"ENGLISH\", 0)"), 1);
  EXPECT_EQ(nation(1).relation_status(2), RELATION_CEASE_FIRE);
  EXPECT_EQ(nation_array.is_hostile(1, 2), 0);
  struct Case {
    const char* status;
    int answer;
  } cases[] = {{"6", 0}, {"-1", 0}, {"256", 0}, {"4", 1}};
  // 256 must be refused at full width: cut to 8 bits it would become 0, the status that started
  // the war above.
  for (const Case& c : cases)
    EXPECT_EQ(call(std::string("FUNC(\"set_relation_status\", \"MERCS\", \"SCOTS\", ") + c.status + ")"),
              c.answer)
        << c.status;
  EXPECT_EQ(nation(3).relation_status(4), RELATION_ALLIANCE);
  // A nation may be named twice: the call answers 1, yet the nation is not hostile to itself.
  EXPECT_EQ(call("FUNC(\"set_relation_status\", \"FRENCH\", \"FRENCH\", 0)"), 1);
  EXPECT_EQ(nation_array.is_hostile(1, 1), 0);
}

TEST_F(NationFunctions, MilitaryStrengthAnswersForALiveNationAndChangesNothing) {
  EXPECT_EQ(call("FUNC(\"set_nation_military_strength\", \"SCOTS\", 900)"), 1);
  EXPECT_EQ(nation(4).military_strength, 50);
  EXPECT_EQ(call("FUNC(\"set_nation_military_strength\", \"PICTS\", 900)"), 0);
}

TEST_F(NationFunctions, TerritoriesTakeALiveNationNeutralOrNone) {
  const int village = territory_array.add();
  std::strcpy(territory_array[village]->name, "Village");
  struct Case {
    const char* code;
    int owner;
  } cases[] = {{"FRENCH", 1}, {"NEUTRAL", -1}, {"neutral", -1}, {"PICTS", 0}, {"Scots", 4}, {"", 0}};
  for (const Case& c : cases) {
    // Occupation is set again for each row, so the cleared flag below comes from this row's call,
    // even where the code names no nation and the owner becomes 0.
    territory_array[village]->occupied = 1;
    territory_array[village]->occupied_since = 500;
    EXPECT_EQ(call(std::string("FUNC(\"set_territory_nation\", \"village\", \"") + c.code + "\")"), 1);
    EXPECT_EQ(territory_array[village]->nation, c.owner) << c.code;
    EXPECT_EQ(territory_array[village]->occupied, 0) << c.code;
  }
  // No such territory: answered, nothing changes.
  EXPECT_EQ(call("FUNC(\"set_territory_nation\", \"Castle\", \"FRENCH\")"), 1);
  EXPECT_EQ(territory_array[village]->nation, 0);
}

}  // namespace
