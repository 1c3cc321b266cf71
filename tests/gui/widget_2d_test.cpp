// The widget base over simulated frames: moves with delay, acceleration and per-axis arrival, size
// changes by each anchor (instant and stepped), fades, and the refusals and cancellations.
#include "gui/widget_2d.h"

#include <gtest/gtest.h>

#include "flow/sys.h"
#include "foundation/frame_clock.h"

namespace {

struct Rect {
  int x1, y1, x2, y2;
};

void place(Widget2D& w, Rect r) {
  w.x1 = int16_t(r.x1);
  w.y1 = int16_t(r.y1);
  w.x2 = int16_t(r.x2);
  w.y2 = int16_t(r.y2);
}

void expect_rect(const Widget2D& w, Rect r) {
  EXPECT_EQ(w.x1, r.x1);
  EXPECT_EQ(w.y1, r.y1);
  EXPECT_EQ(w.x2, r.x2);
  EXPECT_EQ(w.y2, r.y2);
}

class Widget2DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_elapsed_ = frame_clock.elapsed_ms;
    saved_speed_ = sys.game_speed;
  }
  void TearDown() override {
    frame_clock.elapsed_ms = saved_elapsed_;
    sys.game_speed = saved_speed_;
  }
  static void frame(Widget2D& w, uint32_t ms) {
    frame_clock.elapsed_ms = ms;
    w.update();
  }
  uint32_t saved_elapsed_ = 0;
  float saved_speed_ = 0;
};

TEST_F(Widget2DTest, ConstructedState) {
  Widget2D w;
  EXPECT_EQ(w.flags.tag, 0);
  EXPECT_EQ(w.flags.scale_to_screen, 1);
  EXPECT_TRUE(w.flags.is_active());
  expect_rect(w, {-1, -1, -1, -1});
  EXPECT_EQ(w.alpha, 1.0f);
  EXPECT_EQ(w.motion.target_x, -1);
  EXPECT_EQ(w.sizing.target_width, -1);
  EXPECT_EQ(w.fading.target, -1.0f);
  w.flags.disable();
  EXPECT_TRUE(w.flags.is_shown());
  EXPECT_FALSE(w.flags.is_active());
}

// Each row is one frame: its length and the corner after it.
struct MoveFrame {
  uint32_t ms;
  int x, y;
  bool running;
};

void run_frames(Widget2D& w, const std::vector<MoveFrame>& frames) {
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i + 1);
    frame_clock.elapsed_ms = frames[i].ms;
    w.update();
    EXPECT_EQ(w.x1, frames[i].x);
    EXPECT_EQ(w.y1, frames[i].y);
    EXPECT_EQ(w.motion.running != 0, frames[i].running);
  }
}

TEST_F(Widget2DTest, MoveSteps) {
  struct Case {
    const char* name;
    Rect from;
    int tx, ty;
    float speed, acceleration;
    int32_t delay;
    std::vector<MoveFrame> frames;
  };
  const Case cases[] = {
      // 300 ms delay in 200 ms frames: the first only counts down, the second moves by the 100 ms
      // left of it (100 px/s: 10 px).
      {"delay",
       {0, 0, 9, 9},
       100,
       0,
       100.0f,
       0.0f,
       300,
       {{200, 0, 0, true}, {200, 10, 0, true}, {100, 20, 0, true}}},
      // A frame that the delay uses up exactly moves nothing.
      {"delay used up", {0, 0, 9, 9}, 100, 0, 100.0f, 0.0f, 200, {{200, 0, 0, true}, {100, 10, 0, true}}},
      // Leftward and upward moves run the same way (distance 40 at 20 px a frame).
      {"left",
       {50, 50, 59, 59},
       10,
       50,
       200.0f,
       0.0f,
       0,
       {{100, 30, 50, true}, {100, 10, 50, true}, {100, 10, 50, false}}},
      {"up",
       {50, 50, 59, 59},
       50,
       10,
       200.0f,
       0.0f,
       0,
       {{100, 50, 30, true}, {100, 50, 10, true}, {100, 50, 10, false}}},
      // Never past the target: a step of 50 px toward a point 7 px away lands on it.
      {"no overshoot", {0, 0, 9, 9}, 7, 0, 500.0f, 0.0f, 0, {{100, 7, 0, true}, {100, 7, 0, false}}},
      // Speed 0 with a positive acceleration starts slowly: 100 ms: speed 100, 10 px; then 20 px.
      {"from rest", {0, 0, 9, 9}, 100, 0, 0.0f, 1000.0f, 0, {{100, 10, 0, true}, {100, 30, 0, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Widget2D w;
    place(w, c.from);
    w.move_to(int16_t(c.tx), int16_t(c.ty), c.speed, c.acceleration, 0, c.delay);
    ASSERT_EQ(w.motion.running, 1);
    run_frames(w, c.frames);
    // The size never changes on a move.
    EXPECT_EQ(w.x2 - w.x1, c.from.x2 - c.from.x1);
    EXPECT_EQ(w.y2 - w.y1, c.from.y2 - c.from.y1);
  }
}

TEST_F(Widget2DTest, AxesArriveOnTheirOwn) {
  // Each axis keeps its own remainder and stops at its target; the move ends the frame after both
  // have arrived. A direction of 1 and 0.5 (as a re-aim leaves it) toward (4, 4) at 2 px a frame:
  // x arrives in the second frame, y in the fourth.
  Widget2D w;
  place(w, {0, 0, 9, 9});
  w.move_to(4, 4, 20.0f, 0.0f, 0, 0);
  w.motion.cosine = 1.0f;
  w.motion.sine = 0.5f;
  run_frames(
      w, {{100, 2, 1, true}, {100, 4, 2, true}, {100, 4, 3, true}, {100, 4, 4, true}, {100, 4, 4, false}});
}

TEST_F(Widget2DTest, DeceleratingMoveJumpsWhenItStops) {
  // The screens' slide: 3500 px/s slowing by 1500 px/s each second, toward a point 5000 px away,
  // in 100 ms frames. Frame k moves (3500 - 150 k) / 10 = 350 - 15 k pixels while that is positive:
  // 23 frames cover 0.1 x (23 x 3500 - 150 x 276) = 3910 px; in the 24th the speed falls below 0
  // and the widget jumps to the target; the 25th ends the move.
  Widget2D w;
  place(w, {0, 100, 99, 149});
  w.move_to(5000, 100, 3500.0f, -1500.0f, 0, 0);
  for (int k = 1; k <= 23; ++k) frame(w, 100);
  EXPECT_EQ(w.x1, 3910);
  EXPECT_EQ(w.motion.running, 1);
  frame(w, 100);
  EXPECT_EQ(w.x1, 5000);
  EXPECT_EQ(w.x2, 5099);
  EXPECT_EQ(w.y1, 100);
  EXPECT_EQ(w.motion.running, 1);
  frame(w, 100);
  EXPECT_EQ(w.motion.running, 0);
}

TEST_F(Widget2DTest, MoveStartsCancelsAndRefuses) {
  Widget2D w;
  place(w, {10, 20, 29, 39});
  // Instant: the corner jumps and the size stays.
  w.move_to(100, 200, 1.0f, 0.0f, 1, 0);
  expect_rect(w, {100, 200, 119, 219});
  EXPECT_EQ(w.motion.running, 0);
  // A move to the current corner cancels a running one where it stands.
  w.move_to(200, 200, 100.0f, 0.0f, 0, 0);
  frame(w, 100);
  EXPECT_EQ(w.x1, 110);
  w.move_to(110, 200, 100.0f, 0.0f, 0, 0);
  EXPECT_EQ(w.motion.running, 0);
  EXPECT_EQ(w.motion.target_x, -1);
  frame(w, 100);
  EXPECT_EQ(w.x1, 110);
  // Refused speeds leave the widget idle and cancel a move in progress.
  for (auto [speed, acceleration] : {std::pair{-1.0f, 100.0f}, {0.0f, 0.0f}, {0.0f, -5.0f}}) {
    w.move_to(300, 300, 100.0f, 0.0f, 0, 0);
    ASSERT_EQ(w.motion.running, 1);
    w.move_to(400, 400, speed, acceleration, 0, 0);
    EXPECT_EQ(w.motion.running, 0) << speed << " " << acceleration;
    frame(w, 100);
    EXPECT_EQ(w.x1, 110);
  }
  // A held move does not step.
  w.move_to(300, 200, 100.0f, 0.0f, 0, 0);
  w.motion.held = 1;
  frame(w, 100);
  EXPECT_EQ(w.x1, 110);
  w.motion.held = 0;
  frame(w, 100);
  EXPECT_EQ(w.x1, 120);
}

TEST_F(Widget2DTest, AnimationsRunWhileTheGameIsPaused) {
  sys.game_speed = 0.0f;
  Widget2D w;
  place(w, {0, 0, 9, 9});
  w.move_to(100, 0, 100.0f, 0.0f, 0, 0);
  w.set_alpha(0, 5.0f, 0.0f, 0, 0);
  frame(w, 100);
  EXPECT_EQ(w.x1, 10);
  EXPECT_FLOAT_EQ(w.alpha, 0.5f);
}

// Size changes from the rectangle (100, 100)-(120, 110): width 20, height 10.
TEST_F(Widget2DTest, InstantSizeByAnchor) {
  struct Case {
    uint8_t anchor;
    float factor;       // scale when not 0, else resize to width x height
    int width, height;  // resize
    Rect want;
  };
  const Case cases[] = {
      // resize to 30 x 16 by anchors 0..3.
      {0, 0, 30, 16, {90, 94, 120, 110}},
      {1, 0, 30, 16, {95, 97, 125, 113}},
      {2, 0, 30, 16, {100, 100, 130, 116}},
      {3, 0, 30, 16, {90, 100, 120, 116}},
      // An odd change around the centre: the left and top edges take the larger half.
      {1, 0, 31, 13, {94, 98, 125, 111}},
      // resize to 10 x 4.
      {0, 0, 10, 4, {110, 106, 120, 110}},
      {1, 0, 10, 4, {105, 103, 115, 107}},
      {2, 0, 10, 4, {100, 100, 110, 104}},
      {3, 0, 10, 4, {110, 100, 120, 104}},
      // resize takes anchors 0..3 only.
      {4, 0, 30, 16, {100, 100, 120, 110}},
      {5, 0, 30, 16, {100, 100, 120, 110}},
      {6, 0, 30, 16, {100, 100, 120, 110}},
      // scale by 1.5 (30 x 15) by every anchor.
      {0, 1.5f, 0, 0, {90, 95, 120, 110}},
      {1, 1.5f, 0, 0, {95, 97, 125, 112}},
      {2, 1.5f, 0, 0, {100, 100, 130, 115}},
      {3, 1.5f, 0, 0, {90, 100, 120, 115}},
      {4, 1.5f, 0, 0, {100, 95, 130, 110}},
      {5, 1.5f, 0, 0, {95, 100, 125, 115}},
      {6, 1.5f, 0, 0, {95, 95, 125, 110}},
      // scale by 0.5 (10 x 5).
      {0, 0.5f, 0, 0, {110, 105, 120, 110}},
      {1, 0.5f, 0, 0, {105, 103, 115, 108}},
      {2, 0.5f, 0, 0, {100, 100, 110, 105}},
      {3, 0.5f, 0, 0, {110, 100, 120, 105}},
      {4, 0.5f, 0, 0, {100, 105, 110, 110}},
      {5, 0.5f, 0, 0, {105, 100, 115, 105}},
      {6, 0.5f, 0, 0, {105, 105, 115, 110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "anchor " << int(c.anchor) << " factor " << c.factor << " size "
                                    << c.width << " x " << c.height);
    Widget2D w;
    place(w, {100, 100, 120, 110});
    if (c.factor != 0)
      w.scale(c.factor, 1.0f, 0.0f, c.anchor, 1, 0);
    else
      w.resize(int16_t(c.width), int16_t(c.height), 1.0f, 0.0f, c.anchor, 1, 0);
    expect_rect(w, c.want);
    EXPECT_EQ(w.sizing.running, 0);
  }
}

TEST_F(Widget2DTest, ScaleByAnchor) {
  // An instant half size around the centre of 0..100: 25..75.
  Widget2D w;
  place(w, {0, 0, 100, 100});
  w.scale(0.5f, 1.0f, 0.0f, Widget2D::ANCHOR_CENTRE, 1, 0);
  expect_rect(w, {25, 25, 75, 75});
  // Anchor 6 keeps the middle of the bottom edge.
  place(w, {0, 0, 100, 40});
  w.scale(0.5f, 1.0f, 0.0f, Widget2D::ANCHOR_BOTTOM_MIDDLE, 1, 0);
  expect_rect(w, {25, 20, 75, 40});
  // Anchors 4 and 5 keep the bottom-left corner and the middle of the top edge.
  place(w, {0, 0, 100, 40});
  w.scale(2.0f, 1.0f, 0.0f, Widget2D::ANCHOR_BOTTOM_LEFT, 1, 0);
  expect_rect(w, {0, -40, 200, 40});
  place(w, {0, 0, 100, 40});
  w.scale(2.0f, 1.0f, 0.0f, Widget2D::ANCHOR_TOP_MIDDLE, 1, 0);
  expect_rect(w, {-50, 0, 150, 80});
  // The size is truncated toward zero: 0.33 x 100 = 33.
  place(w, {0, 0, 100, 100});
  w.scale(0.33f, 1.0f, 0.0f, Widget2D::ANCHOR_TOP_LEFT, 1, 0);
  expect_rect(w, {0, 0, 33, 33});
  // Refusals: a factor of exactly 1 or below 0 stops a running size change; anchor 7 is ignored.
  place(w, {0, 0, 100, 100});
  w.scale(2.0f, 100.0f, 0.0f, Widget2D::ANCHOR_TOP_LEFT, 0, 0);
  ASSERT_EQ(w.sizing.running, 1);
  w.scale(3.0f, 100.0f, 0.0f, 7, 0, 0);
  EXPECT_EQ(w.sizing.target_width, 200);
  w.scale(1.0f, 100.0f, 0.0f, Widget2D::ANCHOR_TOP_LEFT, 0, 0);
  EXPECT_EQ(w.sizing.running, 0);
  w.scale(2.0f, 100.0f, 0.0f, Widget2D::ANCHOR_TOP_LEFT, 0, 0);
  w.scale(-0.5f, 100.0f, 0.0f, Widget2D::ANCHOR_TOP_LEFT, 0, 0);
  EXPECT_EQ(w.sizing.running, 0);
  // A resize to the current size stops a running one.
  w.resize(50, 50, 100.0f, 0.0f, Widget2D::ANCHOR_TOP_LEFT, 0, 0);
  ASSERT_EQ(w.sizing.running, 1);
  w.resize(100, 100, 100.0f, 0.0f, Widget2D::ANCHOR_TOP_LEFT, 0, 0);
  EXPECT_EQ(w.sizing.running, 0);
}

TEST_F(Widget2DTest, SteppedSizeByAnchor) {
  // From (100, 100)-(120, 110) to 30 x 16 in one long frame, then to 14 x 6 the same way: the
  // edges each anchor names take the change; around a centre the right (bottom) edge takes the
  // larger half when the step is odd.
  struct Case {
    uint8_t anchor;
    Rect grown, shrunk;
  };
  const Case cases[] = {
      {0, {90, 94, 120, 110}, {106, 104, 120, 110}},   {1, {95, 97, 125, 113}, {103, 102, 117, 108}},
      {2, {100, 100, 130, 116}, {100, 100, 114, 106}}, {3, {90, 100, 120, 116}, {106, 100, 120, 106}},
      {4, {100, 94, 130, 110}, {100, 104, 114, 110}},  {5, {95, 100, 125, 116}, {103, 100, 117, 106}},
      {6, {95, 94, 125, 110}, {103, 104, 117, 110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "anchor " << int(c.anchor));
    Widget2D w;
    place(w, {100, 100, 120, 110});
    // scale reaches every anchor; 1.5 x 20 = 30, 1.6 x 10 = 16 do not share a factor, so the
    // target is set through the running animation's fields.
    w.scale(1.5f, 100000.0f, 0.0f, c.anchor, 0, 0);
    ASSERT_EQ(w.sizing.running, 1);
    w.sizing.target_height = 16;
    frame(w, 100);
    expect_rect(w, c.grown);
    frame(w, 100);
    EXPECT_EQ(w.sizing.running, 0);
    w.scale(0.5f, 100000.0f, 0.0f, c.anchor, 0, 0);
    w.sizing.target_width = 14;
    w.sizing.target_height = 6;
    frame(w, 100);
    expect_rect(w, c.shrunk);
  }
}

TEST_F(Widget2DTest, SteppedSizeTakesWholeSteps) {
  // Width 0..10 growing to 17 around the centre at 30 px/s, 100 ms frames: 3 px a frame. Odd
  // steps move the right edge one pixel more than the left one; the last pixel goes to the right.
  Widget2D w;
  place(w, {0, 0, 10, 10});
  w.resize(17, 10, 30.0f, 0.0f, Widget2D::ANCHOR_CENTRE, 0, 0);
  frame(w, 100);
  expect_rect(w, {-1, 0, 12, 10});
  frame(w, 100);
  expect_rect(w, {-2, 0, 14, 10});
  // One pixel left takes steps of 1, which go to the right edge; the next frame ends the change.
  frame(w, 100);
  expect_rect(w, {-2, 0, 15, 10});
  EXPECT_EQ(w.x2 - w.x1, 17);
  frame(w, 100);
  EXPECT_EQ(w.sizing.running, 0);
  // A remainder below 2 pixels does not move the edges while 2 or more are left.
  place(w, {0, 0, 10, 10});
  w.resize(20, 10, 15.0f, 0.0f, Widget2D::ANCHOR_TOP_LEFT, 0, 0);
  frame(w, 100);
  expect_rect(w, {0, 0, 10, 10});
  frame(w, 100);
  expect_rect(w, {0, 0, 13, 10});
  // Delay: nothing moves until it is spent.
  place(w, {0, 0, 10, 10});
  w.resize(20, 10, 100.0f, 0.0f, Widget2D::ANCHOR_TOP_LEFT, 0, 150);
  frame(w, 100);
  expect_rect(w, {0, 0, 10, 10});
  frame(w, 100);
  expect_rect(w, {0, 0, 15, 10});
}

TEST_F(Widget2DTest, MoveReaimsWhileTheCornerIsResized) {
  // A size change around the centre moves the top-left corner; the move re-aims at its target.
  Widget2D w;
  place(w, {100, 100, 120, 120});
  w.move_to(200, 100, 100.0f, 0.0f, 0, 0);
  w.resize(40, 40, 100.0f, 0.0f, Widget2D::ANCHOR_CENTRE, 0, 0);
  for (int i = 0; i < 40 && (w.motion.running || w.sizing.running); ++i) frame(w, 100);
  EXPECT_EQ(w.motion.running, 0);
  EXPECT_EQ(w.sizing.running, 0);
  EXPECT_EQ(w.x1, 200);
  EXPECT_EQ(w.y1, 100);
  EXPECT_EQ(w.x2 - w.x1, 40);
}

TEST_F(Widget2DTest, FadeSteps) {
  Widget2D w;
  // Instant to 0 hides at once.
  w.set_alpha(0, 1.0f, 0.0f, 1, 0);
  EXPECT_EQ(w.alpha, 0.0f);
  EXPECT_EQ(w.fading.running, 0);
  // In at 6 per second in 50 ms frames: 0.3, 0.6, 0.9, then exactly 1, and the next frame ends it.
  w.set_alpha(1, 6.0f, 0.0f, 0, 0);
  const float want[] = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
  for (int i = 0; i < 5; ++i) {
    frame(w, 50);
    EXPECT_NEAR(w.alpha, want[i], 1e-5) << i;
  }
  EXPECT_EQ(w.alpha, 1.0f);
  EXPECT_EQ(w.fading.running, 0);
  // The menu's late fade: 13000 ms delay, then 0.331 per second.
  w.set_alpha(0, 1.0f, 0.0f, 1, 0);
  w.set_alpha(1, 0.331f, 0.0f, 0, 13000);
  for (int i = 0; i < 13; ++i) frame(w, 1000);
  EXPECT_EQ(w.alpha, 0.0f);
  EXPECT_EQ(w.fading.delay, 0);
  frame(w, 1000);
  EXPECT_NEAR(w.alpha, 0.331f, 1e-5);
  // A fade to the current alpha cancels a running one where it stands.
  w.alpha = 1.0f;
  w.set_alpha(0, 1.0f, 0.0f, 0, 500);
  frame(w, 100);
  ASSERT_EQ(w.fading.running, 1);
  w.set_alpha(1, 2.0f, 0.0f, 0, 0);
  EXPECT_EQ(w.fading.running, 0);
  frame(w, 1000);
  EXPECT_EQ(w.alpha, 1.0f);
  // Out, with deceleration, never below the target.
  w.set_alpha(0, 10.0f, -5.0f, 0, 0);
  frame(w, 500);
  EXPECT_EQ(w.alpha, 0.0f);
  // Refused speeds.
  w.alpha = 1.0f;
  w.set_alpha(0, -1.0f, 0.0f, 0, 0);
  EXPECT_EQ(w.fading.running, 0);
  w.set_alpha(0, 0.0f, 0.0f, 0, 0);
  EXPECT_EQ(w.fading.running, 0);
  EXPECT_EQ(w.alpha, 1.0f);
}

TEST_F(Widget2DTest, UpdateLaysOutAfterTheSteps) {
  struct Counted : Widget2D {
    void layout() override {
      ++calls;
      seen_x = x1;
    }
    int calls = 0;
    int seen_x = 0;
  } w;
  place(w, {0, 0, 9, 9});
  w.move_to(100, 0, 100.0f, 0.0f, 0, 0);
  frame(w, 100);
  EXPECT_EQ(w.calls, 1);
  EXPECT_EQ(w.seen_x, 10);
  // The accessors.
  w.set_move_acceleration(50.0f);
  w.accelerate_move(200);
  EXPECT_FLOAT_EQ(w.move_speed(), 110.0f);
  EXPECT_FLOAT_EQ(w.move_acceleration(), 50.0f);
  w.set_fade_speed(1.0f);
  w.set_fade_acceleration(-2.0f);
  w.accelerate_fade(500);
  EXPECT_FLOAT_EQ(w.fading.speed, 0.0f);
  EXPECT_FLOAT_EQ(w.fade_acceleration(), -2.0f);
  w.set_resize_speed(3.0f);
  w.set_resize_acceleration(4.0f);
  w.accelerate_resize(1000);
  EXPECT_FLOAT_EQ(w.sizing.speed, 7.0f);
  EXPECT_FLOAT_EQ(w.resize_acceleration(), 4.0f);
}

}  // namespace
