/*
 * Checks the timer that paces frames and measures their rate. The tests hand in the time
 * themselves instead of reading a clock, so each result is exact. A tick starts a new period and,
 * once a second or more has passed, also turns the counted frames into a rate. Times are unsigned
 * 32-bit milliseconds, and differences must stay right when the clock wraps.
 */
#include "foundation/frame_timer.h"

#include "tests/support/test_support.h"

namespace {

TEST(FrameTimer, TimeLeftCountsDownThePeriod) {
  struct Case {
    int32_t rate;
    uint32_t start;  // time of the tick
    uint32_t now;
    uint32_t left;
  };
  // The period is 1000 / rate rounded down, 33 ms for 30, and the time left stops at 0. Across the
  // wrap, 0x10 - 0xFFFFFFF0 is 32 in unsigned arithmetic, which leaves 1.
  const Case cases[] = {
      {30, 1000, 1000, 33},
      {30, 1000, 1020, 13},
      {30, 1000, 1033, 0},
      {30, 1000, 1040, 0},
      {500, 1000, 1000, 2},
      {500, 1000, 1001, 1},
      {500, 1000, 1003, 0},
      // The millisecond clock wraps at 2^32.
      {30, 0xFFFFFFF0u, 0xFFFFFFF0u + 10, 23},
      {30, 0xFFFFFFF0u, 0x00000010u, 1},
      {30, 0xFFFFFFF0u, 0x00000020u, 0},
  };
  for (const auto& c : cases) {
    FrameTimer t;
    t.init(c.rate, c.rate, 1, c.start);
    EXPECT_EQ(t.time_left(c.now), c.left) << "rate " << c.rate << " now " << c.now;
    t.tick(c.start);
    EXPECT_EQ(t.time_left(c.now), c.left);
  }
}

TEST(FrameTimer, ALateFrameDoesNotHurryTheNext) {
  FrameTimer t;
  t.init(30, 30, 1, 0);
  t.tick(133);  // due at 33, began 100 ms late
  // The new period runs from the late tick itself, not from the time it was due.
  EXPECT_EQ(t.time_left(133), 33u);
  EXPECT_TRUE(t.not_late());
}

TEST(FrameTimer, MeasuresFramesPerSecondOverOneSecond) {
  FrameTimer t;
  t.init(30, 30, 1, 5000);
  for (int i = 0; i < 31; ++i) t.count_frame();
  t.tick(5999);
  EXPECT_EQ(t.fps, 0.0f) << "less than a second leaves the value";
  EXPECT_EQ(t.fps_frames, 31);
  t.tick(6000);
  EXPECT_FLOAT_EQ(t.fps, 31.0f);
  EXPECT_EQ(t.fps_frames, 0);
  EXPECT_EQ(t.fps_start, 6000u);
  for (int i = 0; i < 45; ++i) t.count_frame();
  t.tick(7500);
  // 45 frames in 1500 ms: the count is divided by the time that really passed, not by a whole
  // second.
  EXPECT_FLOAT_EQ(t.fps, 30.0f);
  // Across the wrap of the clock.
  t.init(30, 30, 1, 0xFFFFFF00u);
  for (int i = 0; i < 10; ++i) t.count_frame();
  t.tick(0xFFFFFF00u + 1000);
  EXPECT_FLOAT_EQ(t.fps, 10.0f);
}

TEST(FrameTimer, SecondRateAndPause) {
  FrameTimer t;
  t.init(30, 10, 0, 0);
  EXPECT_TRUE(t.on_rate1());
  EXPECT_EQ(t.period, 33);
  EXPECT_EQ(t.period2, 100);
  t.use_rate2();
  EXPECT_FALSE(t.on_rate1());
  EXPECT_EQ(t.time_left(0), 100u);
  t.set_rate2(20);
  // A new second rate takes effect at once while that rate is in use: 1000 / 20 is 50, less the 10
  // ms passed.
  EXPECT_EQ(t.time_left(10), 40u);
  t.use_rate1();
  EXPECT_EQ(t.time_left(10), 23u);
  // A pause moves the last tick by its length.
  t.pause(20);
  // Already paused, so this changes nothing: the pause runs from 20 to 50 and moves the tick by
  // 30, not 25. The second resume has no pause to end and leaves it alone.
  t.pause(25);
  t.resume(50);
  EXPECT_EQ(t.last_tick, 30u);
  t.resume(80);
  EXPECT_EQ(t.last_tick, 30u);
  t.set_rate(0);
  EXPECT_EQ(t.period, 1000) << "a rate of 0 does not divide by zero";
}

}  // namespace
