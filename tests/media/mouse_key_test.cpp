/*
 * Feeds scripted mouse and keyboard items through a replay backend into a MouseKey and checks the
 * state and events that come out. Calls on source only queue device input; keys->poll() reads it,
 * moves the position, button states and axis sums along, and puts events in a ring.
 * keys->next_event() then takes events out of the ring into the event_ and click fields, so click
 * counts advance there and not in poll(). The cursor position has to be set before start(),
 * because initialisation reads it.
 */
#include "media/mouse_key.h"

#include "platform/input/dik_codes.h"
#include "tests/media/input_fixture.h"

using input::ReplayInputBackend;
namespace dik = input::dik;

TEST_F(InputTest, InitFailuresAreFatalWithTheirMessages) {
  struct Case {
    ReplayInputBackend::Step step;
    const char* message;
  };
  const Case cases[] = {
      {ReplayInputBackend::Step::start, "Failed creating DirectInput"},
      {ReplayInputBackend::Step::create_mouse, "Failed creating mouse interface from DirectInput"},
      {ReplayInputBackend::Step::setup_mouse, "Failed initializing mouse interface"},
      {ReplayInputBackend::Step::create_keyboard, "Failed creating keyboard interface from DirectInput"},
      {ReplayInputBackend::Step::setup_keyboard, "Failed initializing keyboard interface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A new backend and a new MouseKey per case keep one failure from affecting the next.
    // Whichever stage fails, init must raise that stage's own message and leave initialised at 0.
    input::ReplayInputBackend failing;
    failing.fail_step = c.step;
    MouseKey m;
    EXPECT_FATAL(m.init(nullptr, &failing, display_mode), c.message);
    EXPECT_EQ(m.initialised, 0);
  }
}

TEST_F(InputTest, InitTakesTheCursorPositionAndTheScreenArea) {
  // x 2000 lies right of the screen and is pulled in to 1023, while y 300 is inside and stays. The
  // area bounds are inclusive: 1023 and 767 are positions the mouse can take.
  source.cursor_x = 2000;
  source.cursor_y = 300;
  start();
  EXPECT_EQ(keys->initialised, 1);
  EXPECT_EQ(keys->x, 1023);
  EXPECT_EQ(keys->y, 300);
  EXPECT_EQ(keys->wheel, 50);
  EXPECT_EQ(keys->area_left, 0);
  EXPECT_EQ(keys->area_top, 0);
  EXPECT_EQ(keys->area_right, 1023);
  EXPECT_EQ(keys->area_bottom, 767);
  EXPECT_EQ(keys->wheel_min, 0);
  EXPECT_EQ(keys->wheel_max, 100);
  EXPECT_EQ(keys->repeat_delay, 500);
  EXPECT_EQ(keys->repeat_interval, 100);
  EXPECT_TRUE(source.mouse_acquired());
  EXPECT_TRUE(source.keyboard_acquired());
  // deinit must undo both levels: the devices are released and the backend itself is stopped.
  keys->deinit();
  EXPECT_EQ(keys->initialised, 0);
  EXPECT_FALSE(source.started());
  EXPECT_TRUE(source.devices_released());
}

TEST_F(InputTest, RingKeepsNineteenEventsAndDropsTheRest) {
  start();
  // Ten press and release pairs make 20 events, stamped 1000 to 1019 without a gap, so a lost
  // event can be told by its time.
  for (int i = 0; i < 10; i++) {
    source.mouse_button(0, true, 1000 + 2 * i);
    source.mouse_button(0, false, 1001 + 2 * i);
  }
  EXPECT_EQ(keys->poll(), 1);
  std::vector<uint32_t> times;
  while (keys->next_event()) times.push_back(static_cast<uint32_t>(keys->event_time));
  ASSERT_EQ(times.size(), 19u);
  // The times run from 1000 to 1018: a full ring refuses the newest event, here the release at
  // 1019, and does not overwrite the oldest.
  for (size_t i = 0; i < times.size(); i++) EXPECT_EQ(times[i], 1000 + i);
  EXPECT_EQ(keys->has_mouse_event(), 0);
}

TEST_F(InputTest, RingWrapsAroundAndPushEventCopiesWholeRecords) {
  start();
  InputEvent e{};
  // Three rounds of 15 pass 45 events through a ring that holds 19, so the indexes have to wrap,
  // while no single round overfills it. The times 0 to 14, 100 to 114 and 200 to 214 are distinct,
  // so a stale record from an earlier round would show.
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 15; i++) {
      e.kind = INPUT_KEY_DOWN;
      e.key = dik::A + i % 5;
      e.time = round * 100 + i;
      keys->push_event(e);
    }
    for (int i = 0; i < 15; i++) {
      ASSERT_EQ(keys->next_event(), 1);
      EXPECT_EQ(keys->event_time, round * 100 + i);
      EXPECT_EQ(keys->event_scan, dik::A + i % 5);
    }
    EXPECT_EQ(keys->next_event(), 0);
  }
}

TEST_F(InputTest, NextEventPassesOverKeyUps) {
  start();
  source.key(dik::A, true);
  source.key(dik::A, false);
  source.key(dik::B, true);
  source.key(dik::B, false);
  keys->poll();
  ASSERT_EQ(keys->next_event(), 1);
  EXPECT_EQ(keys->event_scan, dik::A);
  EXPECT_EQ(keys->held_scan, dik::A);
  // This one call consumes two records: A's release, which is passed over, and then B's press.
  ASSERT_EQ(keys->next_event(), 1);
  EXPECT_EQ(keys->event_scan, dik::B);
  // A key-up with nothing behind it leaves no current event and ends the hold.
  EXPECT_EQ(keys->next_event(), 0);
  EXPECT_EQ(keys->event_scan, 0);
  EXPECT_EQ(keys->is_key_event(), 0);
  EXPECT_EQ(keys->held_scan, 0);
  EXPECT_EQ(keys->held_key, 0);
  // event_kind still holds the kind of the release just consumed, although there is no current
  // event. Callers have to go by the return value or by event_scan, not by event_kind.
  EXPECT_EQ(keys->event_kind, INPUT_KEY_UP);
}

TEST_F(InputTest, DoubleClickNeedsLessThan300MsAndFivePixels) {
  struct Case {
    uint32_t gap_ms;
    int move_x, move_y;
    int count;
  };
  // Both limits are exclusive and the distance is taken per axis: 299 ms with a move of (4, 4)
  // still counts as a double click, while 300 ms, or 5 pixels on one axis in either direction,
  // starts again at 1. Two presses with the same time stamp count as a double click.
  const Case cases[] = {
      {299, 4, 4, 2}, {299, -4, -4, 2}, {300, 0, 0, 1}, {100, 5, 0, 1},
      {100, 0, 5, 1}, {100, 0, -5, 1},  {0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gap_ms << " ms, " << c.move_x << ", " << c.move_y);
    // A new MouseKey per case drops the click history; otherwise the second press of one case
    // could pair with the first press of the next.
    keys = std::make_unique<MouseKey>();
    source.cursor_x = 500;
    source.cursor_y = 400;
    start();
    source.mouse_button(0, true, 10000);
    source.mouse_button(0, false, 10001);
    source.mouse_move(c.move_x, c.move_y);
    source.mouse_button(0, true, 10000 + c.gap_ms);
    keys->poll();
    ASSERT_EQ(keys->next_event(), 1);
    EXPECT_EQ(keys->click[0].click_count, 1);
    // The event between the two presses is the release. All three were polled together, yet
    // click_count was still 1 after the first call, because it follows the events taken out.
    ASSERT_EQ(keys->next_event(), 1);
    ASSERT_EQ(keys->next_event(), 1);
    EXPECT_EQ(keys->click[0].click_count, c.count);
    EXPECT_EQ(keys->click[0].press_x, 500 + c.move_x);
    EXPECT_EQ(keys->click[0].press_y, 400 + c.move_y);
  }
}

TEST_F(InputTest, RightPressBetweenLeftPressesResetsTheLeftCount) {
  source.cursor_x = 100;
  source.cursor_y = 100;
  start();
  source.mouse_button(0, true, 5000);
  source.mouse_button(0, false, 5010);
  source.mouse_button(1, true, 5020);
  source.mouse_button(1, false, 5030);
  // This press comes 40 ms after the first at the same place and would make a double click if the
  // right press had not come between. It clears the right button's count in turn, so click[1] ends
  // at 0.
  source.mouse_button(0, true, 5040);
  keys->poll();
  for (int i = 0; i < 5; i++) ASSERT_EQ(keys->next_event(), 1);
  EXPECT_EQ(keys->event_kind, INPUT_LEFT_DOWN);
  EXPECT_EQ(keys->click[0].click_count, 1);
  EXPECT_EQ(keys->click[1].click_count, 0);
}

TEST_F(InputTest, MouseAndKeyItemsMergeInSequenceOrder) {
  start();
  source.mouse_button(0, true);
  source.key(dik::A, true);
  source.mouse_button(1, true);
  source.key(dik::B, true);
  source.key(dik::C, true);
  source.mouse_button(0, false);
  // One poll reads both devices, and the events must come out in the order the items were made,
  // not all mouse events first and then all keys.
  keys->poll();
  EXPECT_EQ(drain(), (std::vector<int>{INPUT_LEFT_DOWN, INPUT_KEY_DOWN, INPUT_RIGHT_DOWN, INPUT_KEY_DOWN,
                                       INPUT_KEY_DOWN, INPUT_LEFT_UP}));
}

TEST_F(InputTest, EventsCarryPositionShiftStateAndTime) {
  source.cursor_x = 10;
  source.cursor_y = 20;
  start();
  source.key(dik::LSHIFT, true, 700);
  source.mouse_move(5, 6, 701);
  source.mouse_button(1, true, 702);
  source.mouse_move(100, 0, 703);
  keys->poll();
  // Only the right press is queued. The shift key and the two moves change the state but leave no
  // record of their own.
  ASSERT_EQ(keys->write_index, 1);
  const InputEvent& e = keys->ring[0];
  EXPECT_EQ(e.kind, INPUT_RIGHT_DOWN);
  EXPECT_EQ(e.time, 702);
  // The event keeps the position at the moment of the press, 10 + 5 and 20 + 6. The later move by
  // 100 reaches keys->x, which becomes 115, but not the record already queued.
  EXPECT_EQ(e.x, 15);
  EXPECT_EQ(e.y, 26);
  EXPECT_EQ(e.shift_state, SHIFT_LSHIFT | SHIFT_INSERT);
  EXPECT_EQ(e.key, 0);
  // The link points into the MouseKey object itself, so it is usable only as long as that object
  // lives.
  EXPECT_EQ(e.joystick_state.link, &keys->joystick[0]);
  EXPECT_EQ(keys->x, 115);
  EXPECT_EQ(keys->right, 2);
}

TEST_F(InputTest, ButtonStatesFollowTheItems) {
  start();
  source.mouse_button(0, true);
  source.mouse_button(1, true);
  source.mouse_button(2, true);
  // The return value says that input was handled, not that an event is waiting: further down a
  // middle release alone also answers 1.
  EXPECT_EQ(keys->poll(), 1);
  EXPECT_EQ(keys->left, 1);
  EXPECT_EQ(keys->right, 2);
  EXPECT_EQ(keys->middle, 4);
  source.mouse_button(2, false);
  EXPECT_EQ(keys->poll(), 1);
  EXPECT_EQ(keys->middle, 0);
  // The middle button queues nothing.
  EXPECT_EQ(drain(), (std::vector<int>{INPUT_LEFT_DOWN, INPUT_RIGHT_DOWN}));
  // Movement alone is not handled input.
  source.mouse_move(3, 3);
  EXPECT_EQ(keys->poll(), 0);
}

TEST_F(InputTest, DeltasAndSumsOfTheAxes) {
  source.cursor_x = 500;
  source.cursor_y = 500;
  start();
  source.mouse_move(3, -4);
  source.mouse_move(7, -1);
  source.mouse_wheel(20);
  keys->poll();
  // dx and dy hold the last move item only, while the sums add up both: 3 + 7 = 10 and -4 - 1 =
  // -5. Clearing the sums leaves dx as it was.
  EXPECT_EQ(keys->dx, 7);
  EXPECT_EQ(keys->dy, -1);
  EXPECT_EQ(keys->dz, 20);
  EXPECT_EQ(keys->sum_dx, 10);
  EXPECT_EQ(keys->sum_dy, -5);
  EXPECT_EQ(keys->sum_dz, 20);
  EXPECT_EQ(keys->x, 510);
  EXPECT_EQ(keys->y, 495);
  EXPECT_EQ(keys->wheel, 70);
  keys->clear_accumulated_motion();
  EXPECT_EQ(keys->sum_dx, 0);
  EXPECT_EQ(keys->sum_dy, 0);
  EXPECT_EQ(keys->sum_dz, 0);
  EXPECT_EQ(keys->dx, 7);
}

TEST_F(InputTest, PositionAndWheelStayInsideTheirRanges) {
  source.cursor_x = 10;
  source.cursor_y = 10;
  start();
  source.mouse_move(-50, 5000);
  source.mouse_wheel(input::WHEEL_NOTCH);
  keys->poll();
  EXPECT_EQ(keys->x, 0);
  EXPECT_EQ(keys->y, 767);
  EXPECT_EQ(keys->wheel, 100);
  source.mouse_wheel(-3 * input::WHEEL_NOTCH);
  keys->poll();
  EXPECT_EQ(keys->wheel, 0);
}

TEST_F(InputTest, DiamondAreaKeepsTheMouseInside) {
  source.cursor_x = 200;
  source.cursor_y = 200;
  start();
  // The diamond has its centre at (200, 200) and reaches 100 pixels each way, so a point is inside
  // while |x - 200| + |y - 200| is at most 100. At x = 300 only y = 200 is left.
  keys->set_mouse_area(100, 100, 300, 300, 1);
  EXPECT_EQ(keys->x, 200);
  EXPECT_EQ(keys->y, 200);
  EXPECT_EQ(keys->wheel, 50);
  // Moving right at the centre row reaches the right corner of the diamond.
  source.mouse_move(500, 0);
  keys->poll();
  EXPECT_EQ(keys->x, 300);
  // Moving down from there: the diamond narrows, so y may only go as far as x allows.
  source.mouse_move(0, 50);
  keys->poll();
  EXPECT_EQ(keys->y, 200);
  // Back at x = 240 the horizontal distance is 40, which leaves 60 for y: the move down by 500
  // stops at 260.
  source.mouse_move(-60, 0);
  source.mouse_move(0, 500);
  keys->poll();
  EXPECT_EQ(keys->x, 240);
  EXPECT_EQ(keys->y, 260);
}

TEST_F(InputTest, SetMouseAreaClampsAndKeepsNegativeValues) {
  source.cursor_x = 900;
  source.cursor_y = 700;
  start();
  keys->set_mouse_area(-5, 100, 5000, 600, 0);
  EXPECT_EQ(keys->area_left, 0);
  EXPECT_EQ(keys->area_top, 100);
  EXPECT_EQ(keys->area_right, 1023);
  EXPECT_EQ(keys->area_bottom, 600);
  EXPECT_EQ(keys->x, 900);
  EXPECT_EQ(keys->y, 600);
  // A negative argument means leave this value alone: top, bottom and mode keep 100, 600 and 0
  // from the call before. The new right edge takes effect at once, and x goes from 900 to 400
  // without a poll.
  keys->set_mouse_area(50, -1, 400, -1, -1);
  EXPECT_EQ(keys->area_left, 50);
  EXPECT_EQ(keys->area_top, 100);
  EXPECT_EQ(keys->area_right, 400);
  EXPECT_EQ(keys->area_bottom, 600);
  EXPECT_EQ(keys->area_mode, 0);
  EXPECT_EQ(keys->x, 400);
}

TEST_F(InputTest, DiamondProjectionOfAPointOutside) {
  struct Case {
    int x, y;
    int want_x, want_y;
  };
  // Area (0, 0)-(200, 100): the diamond's corners are (100, 0), (200, 50), (100, 100), (0, 50).
  start();
  // The expected points fit a pull toward the centre (100, 50). For (0, 0) the offset is (-100,
  // -50), which is 100/100 + 50/50 = 2 times too far, so it is halved to (-50, -25) and gives (50,
  // 25).
  const Case cases[] = {
      {100, 50, 100, 50}, {0, 0, 50, 25}, {200, 100, 150, 75}, {1000, 50, 200, 50}, {100, 700, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    keys->x = c.x;
    keys->y = c.y;
    keys->set_mouse_area(0, 0, 200, 100, 1);
    EXPECT_EQ(keys->x, c.want_x);
    EXPECT_EQ(keys->y, c.want_y);
  }
}

// A diamond area of no width or height once divided by zero.
TEST_F(InputTest, DegenerateDiamondAreaIsALine) {
  start();
  keys->x = 500;
  keys->y = 500;
  keys->set_mouse_area(300, 100, 300, 400, 1);
  EXPECT_EQ(keys->x, 300);
  EXPECT_EQ(keys->y, 400);
  // This starts from (300, 400), where the first call left the mouse. x 300 already lies between
  // 100 and 600 and stays; only y is drawn onto the line.
  keys->set_mouse_area(100, 200, 600, 200, 1);
  EXPECT_EQ(keys->x, 300);
  EXPECT_EQ(keys->y, 200);
}

TEST_F(InputTest, ReleasingTheLeftButtonFreesAConfinedMouse) {
  source.cursor_x = 150;
  source.cursor_y = 150;
  start();
  keys->set_mouse_area(100, 100, 200, 200, 0);
  source.mouse_button(0, true);
  source.mouse_move(500, 0);
  keys->poll();
  EXPECT_EQ(keys->x, 200);
  // The release comes before the move in the same poll, so the area has to open while the items
  // are being worked through. Only then can the move take x from 200 to 700.
  source.mouse_button(0, false);
  source.mouse_move(500, 0);
  keys->poll();
  EXPECT_EQ(keys->area_right, 1023);
  EXPECT_EQ(keys->x, 700);
  // The right button does not free it.
  keys->set_mouse_area(100, 100, 200, 200, 0);
  source.mouse_button(1, true);
  source.mouse_button(1, false);
  keys->poll();
  EXPECT_EQ(keys->area_right, 200);
}

TEST_F(InputTest, WhileDeactivatedPollReadsNothing) {
  start();
  keys->unacquire();
  EXPECT_FALSE(source.mouse_acquired());
  source.focused = false;
  source.key(dik::A, true);
  source.mouse_button(0, true);
  // The items queued meanwhile are not lost: they wait in the source and are read by the first
  // poll after reacquire().
  EXPECT_EQ(keys->poll(), 0);
  EXPECT_EQ(keys->write_index, 0);
  EXPECT_EQ(keys->next_event(), 0);
  source.focused = true;
  keys->reacquire();
  EXPECT_EQ(keys->refresh_lock_keys, 1);
  EXPECT_EQ(keys->poll(), 1);
  EXPECT_EQ(drain(), (std::vector<int>{INPUT_KEY_DOWN, INPUT_LEFT_DOWN}));
}

TEST_F(InputTest, ADeviceThatCannotBeAcquiredIsNotRead) {
  start();
  // Here the devices are taken away behind the MouseKey's back, without keys->unacquire(). poll()
  // gets them back by itself once focus allows it, and until then the item stays pending.
  source.unacquire_keyboard();
  source.unacquire_mouse();
  source.focused = false;
  source.key(dik::A, true);
  EXPECT_EQ(keys->poll(), 0);
  EXPECT_EQ(source.keyboard_pending(), 1u);
  source.focused = true;
  EXPECT_EQ(keys->poll(), 1);
  EXPECT_EQ(source.keyboard_pending(), 0u);
}

TEST_F(InputTest, PollReadsTwoBufferFulls) {
  start();
  // The device buffer holds 16 keyboard items; a poll reads it in at most two passes.
  for (int i = 0; i < 20; i++) source.key(dik::A, i % 2 == 0);
  EXPECT_EQ(source.keyboard_pending(), 16u);
  keys->poll();
  EXPECT_EQ(source.keyboard_pending(), 0u);
  // The 16 items that fitted alternate between down and up, and next_event passes over the ups,
  // which leaves 8.
  EXPECT_EQ(drain().size(), 8u);
}

TEST_F(InputTest, FlushEmptiesTheRingAndKeepsTheCurrentEvent) {
  start();
  source.key(dik::A, true);
  keys->poll();
  ASSERT_EQ(keys->next_event(), 1);
  source.key(dik::B, true);
  source.mouse_button(0, true);
  // flush reads the waiting device input before discarding the events: left becomes 1 though its
  // press is never delivered.
  keys->flush();
  EXPECT_EQ(keys->read_index, 0);
  EXPECT_EQ(keys->write_index, 0);
  EXPECT_EQ(keys->event_scan, dik::A);
  EXPECT_EQ(keys->left, 1);
  EXPECT_EQ(keys->next_event(), 0);
}

TEST_F(InputTest, OriginMovesPositionsAndComesBack) {
  source.cursor_x = 300;
  source.cursor_y = 200;
  start();
  source.mouse_button(0, true);
  source.mouse_button(0, false);
  keys->poll();
  keys->next_event();
  keys->next_event();
  int saved[2];
  keys->push_origin(100, 50, saved);
  EXPECT_EQ(saved[0], 0);
  EXPECT_EQ(saved[1], 0);
  EXPECT_EQ(keys->x, 200);
  EXPECT_EQ(keys->y, 150);
  EXPECT_EQ(keys->press_x(0), 200);
  EXPECT_EQ(keys->press_y(0), 150);
  EXPECT_EQ(keys->click[0].release_x, 200);
  int inner[2];
  // Origins are absolute and do not add up: x becomes 300 - 120 = 180, not 200 - 120. Each push
  // saves the origin it replaces, so pops have to run in reverse order, each with its own array.
  keys->push_origin(120, 60, inner);
  EXPECT_EQ(keys->x, 180);
  keys->pop_origin(inner);
  EXPECT_EQ(keys->x, 200);
  keys->pop_origin(saved);
  EXPECT_EQ(keys->x, 300);
  EXPECT_EQ(keys->y, 200);
  EXPECT_EQ(keys->press_x(0), 300);
  EXPECT_EQ(keys->click[0].release_y, 200);
  EXPECT_EQ(keys->origin_x, 0);
}

TEST_F(InputTest, PollBeforeInitAnswersZero) {
  source.key(dik::A, true);
  EXPECT_EQ(keys->poll(), 0);
  EXPECT_EQ(keys->next_event(), 0);
}
