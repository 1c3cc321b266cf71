// The keyboard focus order: adding, removing, and stepping on Tab, Shift+Tab and joystick presses.
#include "gui/focus_list.h"

#include <gtest/gtest.h>

#include "media/mouse_key.h"

namespace {

// The list reads the global mouse record, so its key, shift and button state is zeroed before and
// after each test.
class FocusListTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_input(); }
  void TearDown() override {
    reset_input();
    // reset_input() leaves the link alone, so it is cut here; otherwise the pad linked by the
    // joystick test would stay attached in later tests.
    mouse.joystick_state[0].link = nullptr;
  }
  static void reset_input() {
    mouse.event_key = 0;
    mouse.shift_state = 0;
    mouse.joystick_state[0].button[0] = mouse.joystick_state[0].button[1] = 0;
  }
  // Ids added out of order: 30, 10, 20.
  void fill() {
    // The list works on the variable through its address: a test assigns current to place the
    // focus and reads it back after cycle().
    list.set_current(&current);
    ASSERT_EQ(list.add(&ids[0]), 1);
    ASSERT_EQ(list.add(&ids[1]), 1);
    ASSERT_EQ(list.add(&ids[2]), 1);
  }
  int16_t ids[3] = {30, 10, 20};
  int16_t* current = nullptr;
  FocusList list;
};

TEST_F(FocusListTest, AddRefusesNullAndDuplicatesAndGrows) {
  fill();
  EXPECT_EQ(list.add(&ids[1]), 0);
  EXPECT_EQ(list.add(nullptr), 0);
  EXPECT_EQ(list.count(), 3);
  // Entries are told apart by address, not by id: these 25 all hold 0, yet each is accepted. With
  // the three from fill() that makes 28, the last at index 27.
  int16_t many[25] = {};
  for (int16_t& m : many) EXPECT_EQ(list.add(&m), 1);
  EXPECT_EQ(list.count(), 28);
  EXPECT_EQ(list.entry(27), &many[24]);
  list.clear();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.entry(0), nullptr);
}

TEST_F(FocusListTest, RemoveMovesTheLastEntryIntoThePlace) {
  fill();
  // From 30, 10, 20 the first entry goes and 20 takes its slot, so 10 keeps index 1.
  EXPECT_EQ(list.remove(&ids[0]), 1);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.entry(0), &ids[2]);
  EXPECT_EQ(list.entry(1), &ids[1]);
  EXPECT_EQ(list.remove(&ids[0]), 0);
}

TEST_F(FocusListTest, TabStepsInIdOrderWithWrapAround) {
  struct Case {
    const char* name;
    int16_t* start;  // null: not in the list
    uint16_t shift;
    int16_t expect_id;
  };
  // 15 lies between 10 and 20, but a forward step from it gives 10: an entry outside the list
  // counts as no focus, whatever its id.
  int16_t stranger = 15;
  const Case cases[] = {
      {"forward from none goes to the first", nullptr, 0, 10},
      {"backward from none goes to the last", nullptr, SHIFT_LSHIFT, 30},
      {"forward from an entry outside the list", &stranger, 0, 10},
      {"forward", &ids[1], 0, 20},
      {"forward wraps", &ids[0], 0, 10},
      {"backward with right shift", &ids[2], SHIFT_RSHIFT, 10},
      {"backward wraps", &ids[1], SHIFT_LSHIFT, 30},
      {"control is not shift", &ids[1], SHIFT_LCTRL, 20},
  };
  fill();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current = c.start;
    mouse.event_key = FocusList::TAB_KEY;
    mouse.shift_state = c.shift;
    int16_t* got = list.cycle();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, c.expect_id);
    EXPECT_EQ(current, got);
    EXPECT_TRUE(list.is_sorted());
  }
}

TEST_F(FocusListTest, NoStepWithoutTabOrWithFewerThanTwoEntries) {
  fill();
  current = &ids[1];
  mouse.event_key = 'A';
  EXPECT_EQ(list.cycle(), &ids[1]);
  // Sorting waits for a step, so after another key the entries are still in the order they were
  // added.
  EXPECT_FALSE(list.is_sorted());
  FocusList one;
  int16_t* own = nullptr;
  int16_t id = 5;
  one.set_current(&own);
  one.add(&id);
  mouse.event_key = FocusList::TAB_KEY;
  EXPECT_EQ(one.cycle(), nullptr);
  EXPECT_EQ(own, nullptr);
}

TEST_F(FocusListTest, JoystickStepsOnlyOnAFreshPress) {
  Joystick& pad = mouse.joystick[0];
  // The pad is global, so its bindings are put back at the end. A failed EXPECT still gets there;
  // an ASSERT in this body would return before it.
  const Joystick saved = pad;
  pad.function_binding[FocusList::JOYSTICK_BACK] = -1;     // button 0
  pad.function_binding[FocusList::JOYSTICK_FORWARD] = -2;  // button 1
  mouse.joystick_state[0].link = &pad;
  fill();
  current = &ids[1];  // id 10
  mouse.joystick_state[0].button[1] = 1;
  EXPECT_EQ(*list.cycle(), 20);
  EXPECT_EQ(*list.cycle(), 20);  // still held: no step
  mouse.joystick_state[0].button[1] = 0;
  EXPECT_EQ(*list.cycle(), 20);
  // The release moved nothing, so the back step starts from 20 and gives 10.
  mouse.joystick_state[0].button[0] = 1;
  EXPECT_EQ(*list.cycle(), 10);
  pad = saved;
}

}  // namespace
