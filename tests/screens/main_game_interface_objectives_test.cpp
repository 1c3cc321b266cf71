// The HUD's objective rows: added at the end, pushed to the head once, labelled, removed; the
// calls that label a row show the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/file_txt.h"
#include "foundation/frame_clock.h"
#include "foundation/text_interf.h"
#include "game/end_condition.h"
#include "game/scenario.h"
#include "screens/main_game_interface.h"
#include "script/script_imports.h"
#include "tests/support/test_imports.h"

namespace {

// "objective:label" per row, in order.
std::string rows(const MainGameInterface& m) {
  std::string out;
  for (int i = 0; i < m.objectives.row_count; ++i)
    out += (out.empty() ? "" : " ") + std::to_string(m.objectives.row_objective[i]) + ":" +
           std::to_string(m.objectives.row_label[i]);
  return out;
}

TEST(MainGameInterfaceObjectives, RowsFollowTheEndConditionCalls) {
  MainGameInterface m;
  struct Step {
    void (MainGameInterface::*call)(int32_t);
    int32_t slot;
    const char* rows;
    bool shown;
  };
  const Step steps[] = {
      {&MainGameInterface::add_objective, 0, "1:-1", false},
      {&MainGameInterface::add_objective, 1, "1:-1 2:-1", false},
      {&MainGameInterface::push_objective, 1, "1:-1 2:-1", false},  // already has a row
      {&MainGameInterface::push_objective, 4, "5:2 1:-1 2:-1", true},
      {&MainGameInterface::complete_objective, 0, "5:2 1:0 2:-1", true},
      {&MainGameInterface::fail_objective, 1, "5:2 1:0 2:1", true},
      {&MainGameInterface::update_objective, 0, "5:2 1:2 2:1", true},
      {&MainGameInterface::remove_objective, 4, "1:2 2:1", true},
      {&MainGameInterface::remove_objective, 9, "1:2 2:1", true},
  };
  for (const Step& s : steps) {
    (m.*s.call)(s.slot);
    EXPECT_EQ(rows(m), s.rows);
    EXPECT_EQ(m.objectives.list_shown != 0, s.shown) << s.rows;
  }
  MainGameInterface full;
  for (int a = 0; a < 45; ++a) full.add_objective(a);
  EXPECT_EQ(full.objectives.row_count, 40) << "a row per end-condition slot";
}

// End conditions 1..40 of type 0, enabled, for the list's drawing.
class ObjectiveListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_test_imports();
    script_imports.end_condition = [](int32_t n) -> EndCondition* {
      return n >= 1 && n <= 40 ? &slots()[n - 1] : nullptr;
    };
    for (EndCondition* e = slots(); e != slots() + 40; ++e) {
      e->type = 0;
      e->enabled = 1;
    }
    frame_clock.game_ms = 10000;
  }
  void TearDown() override { use_test_imports(); }
  static EndCondition* slots() {
    static EndCondition s[40];
    return s;
  }
  void at(uint32_t ms) {
    frame_clock.game_ms = ms;
    m.draw_objectives();
  }
  MainGameInterface m;
};

TEST_F(ObjectiveListTest, FadesInRevealsTheLabelAndDropsACompletedRow) {
  m.push_objective(0);
  m.push_objective(1);
  ASSERT_EQ(m.objectives.list_state, 1);
  const int16_t reveal = m.objectives.row_reveal[0];
  ASSERT_EQ(reveal, MainGameInterface::label_length(MainGameInterface::LABEL_NEW));
  at(11000);
  EXPECT_EQ(m.objectives.list_state, 1);
  EXPECT_EQ(m.objectives.row_reveal[0], reveal) << "the label waits for the fade-in";
  at(12000);
  EXPECT_EQ(m.objectives.list_state, 3);
  EXPECT_EQ(m.objectives.row_reveal[0], reveal - 1) << "the reveal starts once the list is shown";
  at(12100);
  EXPECT_EQ(m.objectives.row_reveal[0], reveal - 1);
  at(12101);
  EXPECT_EQ(m.objectives.row_reveal[0], reveal - 2) << "one letter per 100 ms, from the end";
  // Completing: the label is revealed again, then the row fades for 2000 ms and leaves.
  m.complete_objective(1);
  const int row = m.row_of(1);
  ASSERT_GE(row, 0);
  EXPECT_EQ(m.objectives.row_label[row], MainGameInterface::LABEL_COMPLETED);
  uint32_t t = 12101;
  while (m.objectives.row_reveal[m.row_of(1)] > 1 && t < 20000) at(t += 101);
  const uint32_t revealed = t;
  at(revealed + 1990);
  EXPECT_GE(m.row_of(1), 0);
  at(revealed + 2000);
  EXPECT_EQ(m.row_of(1), -1);
  EXPECT_EQ(m.row_of(0), 0) << "the rows below move up";
}

TEST_F(ObjectiveListTest, OnlyShownTypesAdvanceTheListAndTenRowsAtMost) {
  for (EndCondition* e = slots(); e != slots() + 40; ++e) e->type = 1;
  m.push_objective(0);
  at(13000);
  EXPECT_EQ(m.objectives.list_state, 1) << "rows of type 1 draw nothing and the fade stands";
  for (EndCondition* e = slots(); e != slots() + 40; ++e) e->type = 0;
  for (int a = 1; a < 11; ++a) m.push_objective(a);
  at(14000);
  EXPECT_EQ(m.objectives.list_state, 3);
  at(14101);
  // Row 10 (the eleventh) is not drawn, so its label does not advance.
  EXPECT_LT(m.objectives.row_reveal[9], MainGameInterface::label_length(MainGameInterface::LABEL_NEW));
  EXPECT_EQ(m.objectives.row_reveal[10], MainGameInterface::label_length(MainGameInterface::LABEL_NEW));
}

TEST_F(ObjectiveListTest, ObjectiveKeyTurnsTheFadeFromItsAlpha) {
  m.objective_key();
  EXPECT_EQ(m.objectives.list_state, 1);
  EXPECT_EQ(m.objectives.list_pinned, 1);
  // Half-way through the fade-in the key turns it into a fade-out from the same alpha.
  frame_clock.game_ms = 11000;
  m.objective_key();
  EXPECT_EQ(m.objectives.list_state, 2);
  const double out = 255.0 - double(frame_clock.game_ms - m.objectives.list_time) / 3000.0 * 255.0;
  EXPECT_NEAR(out, 127.5, 1.0);
  frame_clock.game_ms = 11500;
  m.objective_key();
  EXPECT_EQ(m.objectives.list_state, 1);
  const double in = double(frame_clock.game_ms - m.objectives.list_time) / 2000.0 * 255.0;
  EXPECT_NEAR(in, 255.0 - 2000.0 / 3000.0 * 255.0, 1.5) << "the fade-in goes on from the fade-out's alpha";
  // Fully shown: the key starts the fade-out; a pinned list stays past 12 s.
  m.push_objective(0);
  at(20000);
  EXPECT_EQ(m.objectives.list_state, 3);
  at(40000);
  EXPECT_EQ(m.objectives.list_state, 3) << "pinned";
  frame_clock.game_ms = 40001;
  m.objective_key();
  EXPECT_EQ(m.objectives.list_state, 2);
  at(43001);
  EXPECT_EQ(m.objectives.list_state, 0);
  EXPECT_EQ(m.objectives.list_shown, 0);
}

}  // namespace

// The count a row ends with: the minutes left of the scenario's count time, floored at 0 once the
// time has passed (the suffix subtracted without a floor), and the rescued of the limit.
TEST(MainGameInterfaceObjectives, RowSuffixesCountMinutesLeftAndTheRescued) {
  const std::string table =
      "texts\r\n2\r\n#\r\n805|MAINGAME|5|, %1d min left\r\n806|MAINGAME|6|, %1d of %2d rescued\r\n";
  FileTxt text(table.data(), static_cast<uint32_t>(table.size()));
  text_interf.load(text, "T_INTERF.TXR");
  Scenario s;
  s.objective_count_time = 300;  // seconds
  s.rescue_count = 3;
  s.rescue_limit = 8;
  struct Case {
    int32_t para1, elapsed_ms;
    const char* suffix;
  };
  for (const Case& c :
       {Case{1, 0, ", 5 min left"}, Case{1, 60000, ", 4 min left"}, Case{1, 240000, ", 1 min left"},
        Case{1, 299999, ", 0 min left"}, Case{1, 300000, ", 0 min left"}, Case{1, 900000, ", 0 min left"},
        Case{2, 0, ", 3 of 8 rescued"}, Case{0, 0, ""}, Case{3, 0, ""}}) {
    s.count_time[0] = c.elapsed_ms;
    EXPECT_EQ(MainGameInterface::objective_suffix(c.para1, &s), c.suffix)
        << c.para1 << " at " << c.elapsed_ms;
  }
  EXPECT_EQ(MainGameInterface::objective_suffix(1, nullptr), "");
  text_interf.free();
}
