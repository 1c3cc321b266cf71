/*
 * Checks what MouseKey answers about mouse input: where the current click or release happened, how
 * many clicks it makes, and which buttons are down or held. QueryTest puts a move and a button
 * change into the replay source, polls it and takes one event, and the queries then read that
 * current event. Some tests write the live position and button fields directly, to tell the live
 * state from the state built by events. Times are set by hand, so the limits are tested to the
 * millisecond.
 */
#include "media/mouse_key.h"
#include "tests/media/input_fixture.h"

namespace {

class QueryTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    source.cursor_x = 0;
    source.cursor_y = 0;
    start();
  }
  // Moves the mouse to (px, py) and makes a press or release of button b current at time t.
  void button(int b, bool down, int px, int py, uint32_t t) {
    // The source takes relative moves, so the target becomes a distance from the position MouseKey
    // holds now: from (15, 12) to (16, 12) it is (1, 0). Polling before each return leaves no
    // earlier move waiting that would spoil the next distance.
    source.mouse_move(px - keys->x, py - keys->y, t);
    source.mouse_button(b, down, t);
    keys->poll();
    ASSERT_EQ(keys->next_event(), 1);
  }
};

// Every test of the current event with a rectangle (10, 10)-(20, 20) or a triangle with the same
// reach, for the selectors 0, 1, 2 and 3.
struct Answers {
  // The field order matters: ask fills the fields by position and the tests list expected values
  // the same way. In {2, 2, 0, 0, 1, 1, 1, 0, ...} the first two are the clicked answers and the
  // ones are the click counts.
  int clicked, clicked_tri, double_clicked, double_tri, count_in, count_tri, count, released_in, released_tri,
      released, quick_in, quick_tri, quick;
};

// The triangle's long side is the line x + y = 40, so it contains the whole rectangle, whose
// corner (20, 20) lies on that side. A point in the rectangle must therefore get the same answer
// from both shapes.
Answers ask(const MouseKey& m, int sel) {
  return {m.clicked_in(10, 10, 20, 20, sel),
          m.clicked_in_triangle(10, 10, 30, 10, 10, 30, sel),
          m.double_clicked_in(10, 10, 20, 20, sel),
          m.double_clicked_in_triangle(10, 10, 30, 10, 10, 30, sel),
          m.click_count_in(10, 10, 20, 20, sel),
          m.click_count_in_triangle(10, 10, 30, 10, 10, 30, sel),
          m.click_count(sel),
          m.released_in(10, 10, 20, 20, sel),
          m.released_in_triangle(10, 10, 30, 10, 10, 30, sel),
          m.released(sel),
          m.quick_clicked_in(10, 10, 20, 20, sel),
          m.quick_clicked_in_triangle(10, 10, 30, 10, 10, 30, sel),
          m.quick_clicked(sel)};
}

void expect_answers(const Answers& got, const Answers& want) {
  EXPECT_EQ(got.clicked, want.clicked) << "clicked_in";
  EXPECT_EQ(got.clicked_tri, want.clicked_tri) << "clicked_in_triangle";
  EXPECT_EQ(got.double_clicked, want.double_clicked) << "double_clicked_in";
  EXPECT_EQ(got.double_tri, want.double_tri) << "double_clicked_in_triangle";
  EXPECT_EQ(got.count_in, want.count_in) << "click_count_in";
  EXPECT_EQ(got.count_tri, want.count_tri) << "click_count_in_triangle";
  EXPECT_EQ(got.count, want.count) << "click_count";
  EXPECT_EQ(got.released_in, want.released_in) << "released_in";
  EXPECT_EQ(got.released_tri, want.released_tri) << "released_in_triangle";
  EXPECT_EQ(got.released, want.released) << "released";
  EXPECT_EQ(got.quick_in, want.quick_in) << "quick_clicked_in";
  EXPECT_EQ(got.quick_tri, want.quick_tri) << "quick_clicked_in_triangle";
  EXPECT_EQ(got.quick, want.quick) << "quick_clicked";
}

constexpr Answers NO{};

}  // namespace

TEST(PointInTriangle, ClockwiseCornersEdgesAndTheOtherOrder) {
  struct Case {
    int x1, y1, x2, y2, x3, y3, px, py;
    int answer;
  };
  // In the first triangle the long side is x + y = 10: (5, 5) lies on it and counts, while (6, 5)
  // adds up to 11 and does not. With the corners in the other order even the inner point (1, 1)
  // gets 0. The last row has sides whose products, such as 100000 * 50000, do not fit in 32 bits.
  const Case cases[] = {
      {0, 0, 10, 0, 0, 10, 1, 1, 1},  {0, 0, 10, 0, 0, 10, 0, 0, 1},
      {0, 0, 10, 0, 0, 10, 5, 5, 1},  {0, 0, 10, 0, 0, 10, 6, 5, 0},
      {0, 0, 10, 0, 0, 10, -1, 1, 0}, {0, 0, 10, 0, 0, 10, 10, 0, 1},
      {0, 0, 0, 10, 10, 0, 1, 1, 0},  {0, 0, 0, 10, 10, 0, 3, 3, 0},
      {0, 0, 10, 0, 0, 10, 1, -1, 0}, {-50000, -50000, 50000, -50000, -50000, 50000, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << ", " << c.py);
    EXPECT_EQ(point_in_triangle(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.px, c.py), c.answer);
  }
}

TEST_F(QueryTest, MouseInRectangleIsInclusive) {
  struct Case {
    int x, y, answer;
  };
  const Case cases[] = {{10, 10, 1}, {20, 20, 1}, {21, 20, 0}, {20, 21, 0},
                        {9, 15, 0},  {15, 9, 0},  {15, 15, 1}};
  for (const Case& c : cases) {
    keys->x = c.x;
    keys->y = c.y;
    EXPECT_EQ(keys->is_mouse_in(10, 10, 20, 20), c.answer) << c.x << ", " << c.y;
  }
  keys->x = 1;
  keys->y = 1;
  EXPECT_EQ(keys->is_mouse_in_triangle(0, 0, 10, 0, 0, 10), 1);
  EXPECT_EQ(keys->is_mouse_in_triangle(0, 0, 0, 10, 10, 0), 0);
}

TEST_F(QueryTest, ButtonDownInFollowsTheLiveState) {
  struct Case {
    int left, right, sel, answer;
  };
  // With both buttons down selector 2 answers for the left one, so {1, 2, 2} gives 1, while
  // selector 1 still gives the right button's 2.
  const Case cases[] = {{1, 0, 0, 1}, {1, 0, 1, 0}, {1, 0, 2, 1}, {0, 2, 0, 0}, {0, 2, 1, 2},
                        {0, 2, 2, 2}, {1, 2, 2, 1}, {1, 2, 1, 2}, {1, 2, 3, 0}, {0, 0, 2, 0}};
  keys->x = keys->y = 15;
  for (const Case& c : cases) {
    keys->left = c.left;
    keys->right = c.right;
    EXPECT_EQ(keys->is_button_down_in(10, 10, 20, 20, c.sel), c.answer)
        << c.left << " " << c.right << " sel " << c.sel;
  }
  keys->left = 1;
  keys->x = 30;
  EXPECT_EQ(keys->is_button_down_in(10, 10, 20, 20, 2), 0);
}

TEST_F(QueryTest, LeftClickByEverySelector) {
  button(0, true, 15, 12, 1000);
  expect_answers(ask(*keys, 0), {1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0});
  expect_answers(ask(*keys, 1), NO);
  expect_answers(ask(*keys, 2), {1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0});
  expect_answers(ask(*keys, 3), NO);
  expect_answers(ask(*keys, -1), NO);
}

TEST_F(QueryTest, RightClickAnswersTwoButDoubleClickOne) {
  button(1, true, 15, 12, 1000);
  expect_answers(ask(*keys, 0), NO);
  expect_answers(ask(*keys, 1), {2, 2, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0});
  expect_answers(ask(*keys, 2), {2, 2, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0});
  button(1, false, 16, 12, 1100);
  expect_answers(ask(*keys, 1), {0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2});
  // This press comes 200 ms after the first and one pixel off in both directions, and still makes
  // a double click. The single click answers then drop to 0, and the double click answers are 1,
  // not the 2 that marks the right button elsewhere.
  button(1, true, 16, 13, 1200);
  expect_answers(ask(*keys, 1), {0, 0, 1, 1, 2, 2, 2, 0, 0, 0, 0, 0, 0});
  expect_answers(ask(*keys, 2), {0, 0, 1, 1, 2, 2, 2, 0, 0, 0, 0, 0, 0});
}

TEST_F(QueryTest, DoubleAndTripleClicks) {
  button(0, true, 12, 12, 1000);
  EXPECT_EQ(keys->clicked_in(10, 10, 20, 20, 0), 1);
  button(0, false, 12, 12, 1050);
  button(0, true, 12, 12, 1100);
  EXPECT_EQ(keys->double_clicked_in(10, 10, 20, 20, 0), 1);
  EXPECT_EQ(keys->clicked_in(10, 10, 20, 20, 0), 0);
  button(0, false, 12, 12, 1150);
  // The release of the second press of a double click is no quick click.
  EXPECT_EQ(keys->quick_clicked_in(10, 10, 20, 20, 0), 0);
  EXPECT_EQ(keys->released_in(10, 10, 20, 20, 0), 1);
  button(0, true, 12, 12, 1200);
  // A third press is neither a single nor a double click, so a count of 3 turns both of those
  // answers off.
  EXPECT_EQ(keys->click_count_in(10, 10, 20, 20, 0), 3);
  EXPECT_EQ(keys->clicked_in(10, 10, 20, 20, 0), 0);
  EXPECT_EQ(keys->double_clicked_in(10, 10, 20, 20, 0), 0);
}

TEST_F(QueryTest, PressPositionDecidesAndTheReleasePositionForReleases) {
  button(0, true, 15, 15, 1000);
  EXPECT_EQ(keys->clicked_in(10, 10, 20, 20, 0), 1);
  EXPECT_EQ(keys->clicked_in(16, 10, 20, 20, 0), 0);
  // Release elsewhere inside within 200 ms: a quick click; outside: none.
  button(0, false, 19, 11, 1200);
  EXPECT_EQ(keys->quick_clicked_in(10, 10, 20, 20, 0), 1);
  // This rectangle holds the press at (15, 15) but not the release at x 19, so the release
  // position decides about a quick click too.
  EXPECT_EQ(keys->quick_clicked_in(10, 10, 18, 20, 0), 0);
  EXPECT_EQ(keys->released_in(10, 10, 18, 20, 0), 0);
  EXPECT_EQ(keys->released_in(19, 11, 19, 11, 0), 1);
}

TEST_F(QueryTest, QuickClickAllowsTwoHundredMilliseconds) {
  struct Case {
    uint32_t held;
    int answer;
  };
  const Case cases[] = {{0, 1}, {200, 1}, {201, 0}, {5000, 0}};
  // The presses lie 10 seconds apart so that no two of them join into a double click, whose second
  // release would not be a quick click.
  uint32_t t = 10000;
  for (const Case& c : cases) {
    button(0, true, 100, 100, t);
    button(0, false, 101, 100, t + c.held);
    EXPECT_EQ(keys->quick_clicked_in(90, 90, 110, 110, 2), c.answer) << c.held;
    EXPECT_EQ(keys->quick_clicked(0), c.answer) << c.held;
    t += 10000;
  }
}

TEST_F(QueryTest, ClearClickEndsTheCurrentEvent) {
  button(0, true, 15, 15, 1000);
  keys->clear_click();
  expect_answers(ask(*keys, 2), NO);
  EXPECT_EQ(keys->has_mouse_event(), 0);
  // The press at 1020 comes 20 ms after the first one and still counts as 1, because clear_click
  // also ended the run of clicks.
  button(0, false, 15, 15, 1010);
  button(0, true, 15, 15, 1020);
  EXPECT_EQ(keys->click_count(0), 1);
}

TEST_F(QueryTest, KeyEventsAreNoMouseEvents) {
  button(0, true, 15, 15, 1000);
  keys->push_key_down(0x1E, 1001);
  ASSERT_EQ(keys->next_event(), 1);
  expect_answers(ask(*keys, 2), NO);
}

TEST_F(QueryTest, HeldButtonsFollowTheEvents) {
  button(0, true, 15, 15, 1000);
  EXPECT_EQ(keys->is_button_held(0), 1);
  EXPECT_EQ(keys->is_button_held(1), 0);
  EXPECT_EQ(keys->is_button_held(2), 1);
  button(1, true, 15, 15, 1010);
  EXPECT_EQ(keys->is_button_held(1), 2);
  EXPECT_EQ(keys->is_button_held(2), 1);
  button(0, false, 15, 15, 1020);
  EXPECT_EQ(keys->is_button_held(2), 2);
  EXPECT_EQ(keys->is_button_held(3), 0);
  // The live state alone does not count.
  keys->left = 1;
  EXPECT_EQ(keys->is_button_held(0), 0);
}

TEST_F(QueryTest, HeldInForNeedsTheTimeAndBothPositionsInside) {
  button(0, true, 15, 15, 1000);
  struct Case {
    uint32_t now;
    int x;
    unsigned ms;
    int sel;
    int answer;
  };
  // With the press at 1000, a clock of 1499 gives 499 ms, too short for 500, while 1500 just
  // reaches it. At x 25 the press was inside but the mouse no longer is, so the answer is 0.
  const Case cases[] = {{1499, 15, 500, 0, 0}, {1500, 15, 500, 0, 1}, {1500, 15, 500, 2, 1},
                        {1500, 15, 500, 1, 0}, {1500, 25, 500, 0, 0}, {1000, 15, 0, 0, 1}};
  for (const Case& c : cases) {
    source.clock_ms = c.now;
    keys->x = c.x;
    EXPECT_EQ(keys->held_in_for(10, 10, 20, 20, c.sel, c.ms), c.answer) << c.now << " " << c.x;
  }
  keys->x = 15;
  // At 5000 the time since the press would be long enough, but a released button no longer counts
  // as held.
  button(0, false, 15, 15, 1600);
  source.clock_ms = 5000;
  EXPECT_EQ(keys->held_in_for(10, 10, 20, 20, 0, 500), 0);
}
