// The HUD's objective rows: added at the end, pushed to the head once, labelled, removed; the
// calls that label a row show the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/main_game_interface.h"

namespace {

// "objective:label" per row, in order.
std::string rows(const MainGameInterface& m) {
  std::string out;
  for (int i = 0; i < m.objectives.row_count; ++i)
    out += (out.empty() ? "" : " ") + std::to_string(m.objectives.objective_ids[i]) + ":" +
           std::to_string(m.objectives.row_states[i]);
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
    EXPECT_EQ(m.objectives.shown != 0, s.shown) << s.rows;
  }
  MainGameInterface full;
  for (int a = 0; a < 25; ++a) full.add_objective(a);
  EXPECT_EQ(full.objectives.row_count, 20) << "as many rows as the saved list holds";
}

}  // namespace
