// Task names and action names into their codes.
#include "units/unit_task.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "units/unit_action.h"

namespace {

// A name must match whole, in either letter case: a trailing space or an extra digit gives 0.
// SPECIAL is looser. It is found inside a longer text too, and the number after it is added to
// 100, so "special12" gives 112 and "SPECIAL -4" gives 96. "xxSPECIAL9" stays at 100, because its
// digit is not counted when SPECIAL does not open the text.
TEST(UnitTask, ParsesTaskNames) {
  const std::pair<const char*, int32_t> cases[] = {
      {"ATTACK_PLACE", 1},
      {"attack_unit", 2},
      {"Recruit_Troop", 3},
      {"HELP_TROOP", 4},
      {"FLEE", 5},
      {"DEFEND_PLACE", 6},
      {"IDLE", 7},
      {"TOWER_ATTACK", 8},
      {"SCOUT", 9},
      {"FOLLOW_UNIT", 10},
      {"RETREAT", 11},
      {"RTS_MOVE_TO", 12},
      {"RTS_ATTACK_UNIT", 13},
      {"APPROACH_PLACE", 14},
      {"LARGE_WEAPON_PUSH", 15},
      {"RTS_ATTACK_ITEM", 17},
      {"defend_unit", 18},
      {"ATTACK_UNIT ", 0},
      {"IDLE2", 0},
      {"", 0},
      {"SPECIAL", 100},
      {"SPECIAL3", 103},
      {"special12", 112},
      {"SPECIAL -4", 96},
      {"xxSPECIAL9", 100},
      {"SPECIALX", 100},
      {"SPECIAL2147483547", 2147483647},
      {"no task", 0},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(UnitTask::parse_code(name), code) << name;
  // An unknown or empty name is an ordinary answer of 0 and raises no message box.
  EXPECT_TRUE(captured_boxes().empty());
}

TEST(UnitTask, LeavesTheCallersTextAndRefusesSpecialNumbersBeyond32Bits) {
  char text[] = "special12";
  EXPECT_EQ(UnitTask::parse_code(text), 112);
  EXPECT_STREQ(text, "special12");
  // 2147483548 fits in 32 bits, but adding 100 passes the largest value by one; the second number
  // is too long by itself.
  for (const char* name : {"SPECIAL2147483548", "SPECIAL99999999999999999999"}) {
    // Cleared for each name, so that the size of 1 below counts this name's box alone.
    captured_boxes().clear();
    EXPECT_EQ(UnitTask::parse_code(name), 0) << name;
    ASSERT_EQ(captured_boxes().size(), 1u) << name;
    EXPECT_NE(captured_boxes()[0].text.find(name), std::string::npos);
  }
  captured_boxes().clear();
}

TEST(UnitTask, InitStartsTheStateAgain) {
  UnitTask t;
  // A state left from earlier work, to show that init sets it back to 0.
  t.state = 9;
  t.init(UnitTask::RTS_MOVE_TO, 5, 1, 2, 3, 180000);
  EXPECT_EQ(t.code, 12);
  EXPECT_EQ(t.priority, 5);
  EXPECT_EQ(t.param1 + t.param2 + t.param3, 6);
  EXPECT_EQ(t.expiry, 180000u);
  EXPECT_EQ(t.state, 0);
}

// Action names ignore case as well, but SPECIAL has no open form here and gives 0.
TEST(UnitAction, ParsesActionNames) {
  const std::pair<const char*, int32_t> cases[] = {
      {"COMBO_ATTACK", 1}, {"shoot", 2},      {"Move_To_Relative_Target", 8},
      {"IDLE", 11},        {"GATE_OPEN", 17}, {"SPECIAL_MOVEMENT", 22},
      {"SPECIAL", 0},      {"shoot ", 0},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(UnitAction::parse_type(name), type) << name;
}

}  // namespace
