/*
 * Checks how MouseKey finds game controllers, binds their buttons and axes to function slots,
 * reads their state and turns presses into events. Each test describes controllers as lists of
 * objects and adds them to the replay source before start(), which fills the slots. It then
 * changes a controller's state, and next_event or poll_joysticks copies that into joystick_state,
 * compares it with the previous reading and queues what has newly become active. Tests of the
 * direction and range functions write into joystick_state directly, without a reading in between.
 */
#include "media/joystick.h"

#include "platform/input/dik_codes.h"
#include "tests/media/input_fixture.h"

using input::AxisKind;
using input::ControllerObject;

namespace {

ControllerObject axis(AxisKind kind, int instance, int32_t min = -32768, int32_t max = 32767,
                      bool range = true) {
  return {input::OBJ_ABS_AXIS, kind, static_cast<uint16_t>(instance), range, min, max};
}
ControllerObject pov(int instance) {
  return {input::OBJ_POV, AxisKind::none, static_cast<uint16_t>(instance)};
}
ControllerObject button(int instance, uint8_t type = input::OBJ_PUSH_BUTTON) {
  return {type, AxisKind::none, static_cast<uint16_t>(instance)};
}

// A pad: X, Y, Z, Rz, one hat and the given number of buttons.
std::vector<ControllerObject> pad(int buttons) {
  // The list order gives the indices in the state: X is axis[0], Y axis[1], Z axis[2], Rz axis[3]
  // and the hat axis[4]. The instance gives the place in the raw data instead, so Rz with index 3
  // and instance 5 is read at offset 5 * 4 = 20.
  std::vector<ControllerObject> o = {axis(AxisKind::x, 0), axis(AxisKind::y, 1), axis(AxisKind::z, 2),
                                     axis(AxisKind::rz, 5), pov(0)};
  for (int i = 0; i < buttons; i++) o.push_back(button(i));
  return o;
}

}  // namespace

TEST_F(InputTest, FourControllerSlotsAreFilledInOrder) {
  for (int i = 0; i < 6; i++) source.add_controller(pad(4));
  // A controller that fails to open or to be prepared is passed over, and the next one takes its
  // slot. Slot 1 thus belongs to controller 3, and Joystick::index is the slot, not the
  // controller's number.
  source.controller(1).open_fails = true;
  source.controller(2).prepare_fails = true;
  start();
  // Controllers 0, 3, 4 and 5 take the slots; the failed two leave no slot used.
  for (int s = 0; s < JOYSTICK_COUNT; s++) {
    EXPECT_NE(keys->joystick[s].device, nullptr) << s;
    EXPECT_EQ(keys->joystick[s].index, s);
    EXPECT_EQ(keys->joystick_state[s].link, &keys->joystick[s]);
  }
  EXPECT_TRUE(source.controller(0).opened);
  EXPECT_FALSE(source.controller(2).opened);
  EXPECT_TRUE(source.controller(5).opened);

  // The assignment destroys the old MouseKey, and that must close its devices. The new one is not
  // started, so a controller still open here could only have been left by the old one.
  keys = std::make_unique<MouseKey>();
  for (int i = 0; i < 6; i++) EXPECT_FALSE(source.controller(i).opened) << i;
}

TEST_F(InputTest, AFifthControllerIsNotTaken) {
  for (int i = 0; i < 5; i++) source.add_controller(pad(2));
  start();
  EXPECT_TRUE(source.controller(3).opened);
  EXPECT_FALSE(source.controller(4).opened);
}

TEST_F(InputTest, ButtonsMapToFunctionSlots) {
  source.add_controller(pad(16));
  start();
  const Joystick& j = keys->joystick[0];
  EXPECT_EQ(j.button_count, 12);
  EXPECT_EQ(j.axis_count, 5);
  // A negative binding is a button, minus its index minus one: -10 in slot 6 is button 9, and -7
  // in slot 8 is button 6. A positive one is an axis index plus one, as in the list below, and 0
  // is unbound. Of the 16 buttons 12 are kept, which leaves the last two slots empty.
  const int8_t want[JOYSTICK_SLOTS] = {-1, -2, -3, -4, -5, -6, -10, -9, -7, -8, -11, -12, 0, 0};
  for (int s = 0; s < JOYSTICK_SLOTS; s++) EXPECT_EQ(j.function_binding[s], want[s]) << s;
  EXPECT_EQ(j.button_offset[11], 48 + 11);
  // X, Y, Rz, Z and the hat twice.
  const int8_t axes[JOYSTICK_LOGICAL_AXES] = {1, 2, 4, 3, 5, 5};
  for (int a = 0; a < JOYSTICK_LOGICAL_AXES; a++) EXPECT_EQ(j.axis_binding[a], axes[a]) << a;
  EXPECT_EQ(j.axis_offset[3], 20);
  EXPECT_EQ(j.axis_offset[4], 32);
  // A hat's stored bounds are no usual range, as the minimum lies above the maximum. axis_range
  // answers -127 to 127 for it instead.
  EXPECT_EQ(j.axis_min[4], 2147483647);
  EXPECT_EQ(j.axis_max[4], 36000);
}

TEST_F(InputTest, ButtonSixAndSevenDriveSlotsEightAndNine) {
  source.add_controller(pad(10));
  start();
  struct Case {
    int button;
    int slot;
  };
  const Case cases[] = {{6, 8}, {7, 9}, {8, 7}, {9, 6}, {0, 0}, {5, 5}};
  for (const Case& c : cases) {
    source.controller(0).state.clear();
    source.controller(0).state.set_button(c.button, true);
    ASSERT_EQ(keys->next_event(), 1) << c.button;
    EXPECT_EQ(keys->has_joystick_event(), 1);
    EXPECT_EQ(keys->event_kind, INPUT_JOYSTICK_DOWN);
    EXPECT_EQ(keys->event_slot, c.slot) << c.button;
    EXPECT_EQ(keys->event_joystick, 0);
    EXPECT_EQ(keys->event_joystick_state.button[c.button], 1);
    EXPECT_EQ(keys->joystick_state[0].is_bound_active(c.slot), 1);
    // Letting go queues nothing, so next_event answers 0. This reading also leaves the buttons up
    // before the next case.
    source.controller(0).state.clear();
    EXPECT_EQ(keys->next_event(), 0);
  }
}

TEST_F(InputTest, AHeldButtonQueuesOneEvent) {
  source.add_controller(pad(4));
  source.add_controller(pad(4));
  start();
  source.clock_ms = 777;
  source.controller(1).state.set_button(2, true);
  ASSERT_EQ(keys->next_event(), 1);
  EXPECT_EQ(keys->event_joystick, 1);
  EXPECT_EQ(keys->event_slot, 2);
  EXPECT_EQ(keys->event_time, 777);
  EXPECT_EQ(keys->has_mouse_event(), 0);
  EXPECT_EQ(keys->event_scan, 0);
  // The previous state is still the one from before the press, and the difference is what made the
  // event. The next reading moves the press into it, so a held button stays quiet until it has
  // been read as up once.
  EXPECT_EQ(keys->prev_joystick_state[1].button[2], 0);
  EXPECT_EQ(keys->next_event(), 0);
  EXPECT_EQ(keys->prev_joystick_state[1].button[2], 1);
  EXPECT_EQ(keys->next_event(), 0);
  source.controller(1).state.set_button(2, false);
  EXPECT_EQ(keys->next_event(), 0);
  source.controller(1).state.set_button(2, true);
  EXPECT_EQ(keys->next_event(), 1);
}

TEST_F(InputTest, AControllerThatCannotBeReadKeepsItsState) {
  source.add_controller(pad(4));
  start();
  source.controller(0).state.set_axis(0, 1234);
  keys->next_event();
  EXPECT_EQ(keys->joystick_state[0].axis[0], 1234);
  source.controller(0).read_fails = true;
  source.controller(0).state.set_axis(0, 99);
  keys->next_event();
  EXPECT_EQ(keys->joystick_state[0].axis[0], 1234);
  source.controller(0).read_fails = false;
  // The failure matters only when the device has to be acquired again, so it is first given up.
  // Once acquiring works, next_event alone gets the device back, with no second call of reacquire.
  source.controller(0).acquire_fails = true;
  keys->unacquire();
  keys->reacquire();
  keys->next_event();
  EXPECT_EQ(keys->joystick_state[0].axis[0], 1234);
  source.controller(0).acquire_fails = false;
  keys->next_event();
  EXPECT_EQ(keys->joystick_state[0].axis[0], 99);
}

TEST_F(InputTest, DeadZoneOfARange) {
  source.add_controller({axis(AxisKind::x, 0, 0, 65535), axis(AxisKind::y, 1, -1, 1, false)});
  start();
  JoystickState& s = keys->joystick_state[0];
  struct Case {
    int axis;
    int32_t value;
    int direction;
  };
  // The dead zone reaches 4259 to either side of the middle 32767 and includes its ends: 32767 -
  // 4259 = 28508 is still 0, and 28507 is already -1.
  const Case cases[] = {
      {0, 32767, 0},
      {0, 28508, 0},
      {0, 28507, -1},
      {0, 37026, 0},
      {0, 37027, 1},
      {0, 0, -1},
      {0, 65535, 1},
      // A range that cannot be read counts as -1..1 with no dead zone.
      {1, 1, 1},
      {1, 0, 0},
      {1, -1, -1},
      {1, 500, 1},
  };
  for (const Case& c : cases) {
    s.axis[c.axis] = c.value;
    EXPECT_EQ(s.axis_direction(c.axis), c.direction) << c.axis << ": " << c.value;
  }
  int32_t min = 7, max = 7;
  EXPECT_EQ(s.axis_range(1, &min, &max), 1);
  EXPECT_EQ(min, -1);
  EXPECT_EQ(max, 1);
  min = max = 7;
  EXPECT_EQ(s.axis_range(2, &min, &max), 0);
  EXPECT_EQ(min, 7);
  EXPECT_EQ(s.axis_direction(2), 0);
  EXPECT_EQ(s.axis_value(3), 0);
}

TEST_F(InputTest, HatDirectionsAndDirectionCodes) {
  source.add_controller(pad(0));
  start();
  JoystickState& s = keys->joystick_state[0];
  struct Case {
    int32_t hat;
    int lr, ud, code;
  };
  // Hat values are hundredths of a degree clockwise from up, so 4500 is up and right: 127 across
  // and -127 down. 36000 means the same as 0. The centred value -1 and angles that are no multiple
  // of 4500, such as 1234, give no direction.
  const Case cases[] = {
      {0, 0, -127, 37},     {4500, 127, -127, 11},  {9000, 127, 0, 34},   {13500, 127, 127, 13},
      {18000, 0, 127, 20},  {22500, -127, 127, 12}, {27000, -127, 0, 28}, {31500, -127, -127, 10},
      {36000, 0, -127, 37}, {-1, 0, 0, 0},          {1234, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hat);
    s.axis[4] = c.hat;
    EXPECT_EQ(s.axis_value(4), c.lr);
    EXPECT_EQ(s.axis_value(5), c.ud);
    EXPECT_EQ(s.direction_code(), c.code);
  }
  int32_t min = 0, max = 0;
  EXPECT_EQ(s.axis_range(4, &min, &max), 1);
  EXPECT_EQ(min, -127);
  EXPECT_EQ(max, 127);
  // The stick wins over the hat.
  s.axis[4] = 4500;
  // The hat alone would give code 11 here. The stick points left and down, which gives 12, and
  // with Y back in its dead zone just left, 28.
  s.axis[0] = -30000;
  s.axis[1] = 30000;
  EXPECT_EQ(s.direction_code(), 12);
  s.axis[1] = 0;
  EXPECT_EQ(s.direction_code(), 28);
}

TEST_F(InputTest, ControllerStateIsReadAtItsOffsets) {
  // The instances differ from the list positions on purpose: the button with instance 3 must
  // arrive in button[0]. The object of type 0x40 is counted neither as an axis nor as a button.
  source.add_controller({axis(AxisKind::rx, 3),
                         axis(AxisKind::slider, 6),
                         pov(1),
                         button(3, input::OBJ_TOGGLE_BUTTON),
                         {0x40, AxisKind::none, 0}});
  start();
  auto& c = source.controller(0).state;
  c.set_axis(3, -77);
  c.set_axis(6, 123456);
  c.set_pov(1, 9000);
  c.set_button(3, true);
  keys->next_event();
  const JoystickState& s = keys->joystick_state[0];
  EXPECT_EQ(s.axis[0], -77);
  EXPECT_EQ(s.axis[1], 123456);
  EXPECT_EQ(s.axis[2], 9000);
  EXPECT_EQ(s.button[0], 1);
  const Joystick& j = keys->joystick[0];
  EXPECT_EQ(j.axis_count, 3);
  EXPECT_EQ(j.button_count, 1);
  // Rx, sliders and hats other than the first are bound to nothing.
  for (int a = 0; a < JOYSTICK_LOGICAL_AXES; a++) EXPECT_EQ(j.axis_binding[a], 0) << a;
}

TEST_F(InputTest, AnAxisBoundToAFunctionSlotIsActiveInItsUpperHalf) {
  source.add_controller(pad(2));
  start();
  keys->joystick[0].function_binding[12] = 1;  // X axis
  JoystickState& s = keys->joystick_state[0];
  // Range -32768..32767: the upper half starts at 0.
  s.axis[0] = -1;
  EXPECT_EQ(s.is_bound_active(12), 0);
  s.axis[0] = 0;
  EXPECT_EQ(s.is_bound_active(12), 1);
  EXPECT_EQ(s.is_bound_active(13), 0);
  EXPECT_EQ(s.is_bound_active(14), 0);
  EXPECT_EQ(s.is_bound_active(-1), 0);
  // The axis was left at 0, which is already active. Putting it below the middle makes the move to
  // 20000 a change to active, without which no event would be queued.
  s.axis[0] = -20000;
  source.controller(0).state.set_axis(0, 20000);
  ASSERT_EQ(keys->next_event(), 1);
  EXPECT_EQ(keys->event_slot, 12);
}

TEST_F(InputTest, TooManyAxesAreNotRecorded) {
  std::vector<ControllerObject> objects;
  for (int i = 0; i < 8; i++) objects.push_back(axis(AxisKind::slider, i));
  for (int i = 0; i < 4; i++) objects.push_back(pov(i));
  source.add_controller(objects);
  start();
  // Of the 12 objects the 8 sliders and the first 2 hats are kept. Index 9 is therefore the second
  // hat, at 32 + 4 = 36, and the binding 9 is the first hat at index 8, plus one.
  EXPECT_EQ(keys->joystick[0].axis_count, 10);
  EXPECT_EQ(keys->joystick[0].axis_offset[9], 36);
  EXPECT_EQ(keys->joystick[0].axis_binding[4], 9);
}

TEST_F(InputTest, KeyAndMouseEventsCarryControllerZero) {
  source.add_controller(pad(2));
  start();
  source.controller(0).state.set_axis(0, 555);
  keys->next_event();
  keys->push_key_down(0x1E, 1);
  ASSERT_EQ(keys->next_event(), 1);
  EXPECT_EQ(keys->event_joystick_state.axis[0], 555);
  EXPECT_EQ(keys->has_joystick_event(), 0);
}

TEST_F(InputTest, ControllerEventsOfEitherKindBecomeCurrent) {
  source.add_controller(pad(4));
  source.add_controller(pad(4));
  start();
  source.controller(1).state.set_axis(0, 4321);
  EXPECT_EQ(keys->next_event(), 0);
  source.key(input::dik::A, true);
  keys->poll();
  // Releases read from a controller queue no event, so an up event has to be pushed by hand. It
  // must come out after the key that was polled before it.
  keys->push_joystick_up(1, 3, 900);
  keys->push_joystick_down(4, 1, 901);  // no such controller: nothing is queued
  keys->push_joystick_down(-1, 1, 902);
  ASSERT_EQ(keys->next_event(), 1);
  EXPECT_EQ(keys->event_scan, input::dik::A);
  ASSERT_EQ(keys->next_event(), 1);
  EXPECT_EQ(keys->event_kind, INPUT_JOYSTICK_UP);
  EXPECT_EQ(keys->has_joystick_event(), 1);
  EXPECT_EQ(keys->has_mouse_event(), 0);
  EXPECT_EQ(keys->event_scan, 0);
  EXPECT_EQ(keys->event_key, 0);
  EXPECT_EQ(keys->event_joystick, 1);
  EXPECT_EQ(keys->event_slot, 3);
  EXPECT_EQ(keys->event_time, 900);
  EXPECT_EQ(keys->event_joystick_state.link, &keys->joystick[1]);
  EXPECT_EQ(keys->event_joystick_state.axis[0], 4321);
  // A controller event leaves the held key alone.
  EXPECT_EQ(keys->held_scan, input::dik::A);
  EXPECT_EQ(keys->next_event(), 0);
}

TEST_F(InputTest, PollJoysticksReadsTheNamedSlotOrAllFour) {
  for (int i = 0; i < 3; i++) source.add_controller(pad(2));
  start();
  for (int i = 0; i < 3; i++) source.controller(i).state.set_button(0, true);
  EXPECT_EQ(keys->poll_joysticks(1), 1);
  ASSERT_EQ(keys->write_index, 1);
  EXPECT_EQ(keys->ring[0].joystick, 1);
  EXPECT_EQ(keys->joystick_state[0].button[0], 0);
  EXPECT_EQ(keys->joystick_state[1].button[0], 1);
  EXPECT_EQ(keys->joystick_state[2].button[0], 0);
  // Outside 0..3: every slot.
  EXPECT_EQ(keys->poll_joysticks(4), 1);
  // Slot 1 was already read as pressed, so just slots 0 and 2 add events, in slot order. The
  // answer 1 says that something was queued; it is not the number of events.
  ASSERT_EQ(keys->write_index, 3);
  EXPECT_EQ(keys->ring[1].joystick, 0);
  EXPECT_EQ(keys->ring[2].joystick, 2);
  EXPECT_EQ(keys->poll_joysticks(-1), 0);
  EXPECT_EQ(keys->write_index, 3);
}

TEST_F(InputTest, ControllersFollowTheFocus) {
  source.add_controller(pad(2));
  start();
  keys->next_event();
  EXPECT_TRUE(source.controller(0).acquired);
  keys->unacquire();
  EXPECT_FALSE(source.controller(0).acquired);
  keys->reacquire();
  EXPECT_TRUE(source.controller(0).acquired);
}
