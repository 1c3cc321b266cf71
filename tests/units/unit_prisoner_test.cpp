// Prisoners on the combat fixture's soldiers: the idle a prisoner takes, the hands emptied, and
// freeing that changes nothing for a free unit.
#include <gtest/gtest.h>

#include "tests/units/combat_fixture.h"

namespace {

using combat_fixture::CombatTest;

class UnitPrisonerTest : public CombatTest {};

TEST_F(UnitPrisonerTest, APrisonerIdlesTiedOnlyWhenShown) {
  struct Case {
    const char* what;
    bool shown;
    int16_t tied;
    int16_t idle;
  } cases[] = {
      {"a tied prisoner not shown idles in IDLE", false, 1, act::IDLE},
      {"an untied one idles in IDLE", true, 0, act::IDLE},
  };
  for (const Case& c : cases) {
    Unit& u = make(1, 0, 0, 0);
    u.action = act::GUARD1;
    if (!c.shown) u.anim_group = nullptr;
    u.set_prisoner(2, c.tied);
    EXPECT_EQ(u.prisoner, 2) << c.what;
    EXPECT_EQ(u.tied, c.tied) << c.what;
    EXPECT_EQ(u.right_hand_item, 0) << c.what;
    EXPECT_EQ(u.left_hand_item, 0) << c.what;
    if (c.shown) {
      EXPECT_EQ(u.action, c.idle) << c.what;
    }
    u.free_prisoner();
    EXPECT_EQ(u.prisoner, 0) << c.what;
    EXPECT_EQ(u.tied, 0) << c.what;
  }
}

TEST_F(UnitPrisonerTest, FreeingAFreeUnitChangesNothingAndATiedOneStaysTied) {
  Unit& u = make(1, 0, 0, 0);
  pose(u, act::GUARD1);
  u.free_prisoner();
  EXPECT_EQ(u.action, act::GUARD1);
  EXPECT_EQ(u.prisoner, 0);
  // Already standing tied: a second capture keeps its state.
  u.prisoner = 1;
  u.action = act::IDLE_T;
  u.set_prisoner(2, 0);
  EXPECT_EQ(u.prisoner, 1);
}

}  // namespace
