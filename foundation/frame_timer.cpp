/*
 * Works out the wait for the next frame from last_tick and the period of the rate in use, and
 * averages the frame rate over spans of at least a second. init must come first, as it sets the
 * periods and both starting times. After that tick restarts the wait, and count_frame feeds the
 * average that tick computes.
 */
#include "foundation/frame_timer.h"

FrameTimer frame_timer;

namespace {
int32_t period_of(int32_t r) {
  // The division drops the rest: 60 frames a second give 16 ms. A rate of 0 or less gives one
  // frame a second.
  return r > 0 ? 1000 / r : 1000;
}
}  // namespace

void FrameTimer::init(int32_t frame_rate, int32_t frame_rate2, int32_t skip, uint32_t now) {
  max_skip = skip;
  set_rate(frame_rate);
  set_rate2(frame_rate2);
  use_rate2_flag = 0;
  last_tick = fps_start = now;
  paused = 0;
  pause_start = 0;
  fps_frames = 0;
  fps = 0.0f;
}

uint32_t FrameTimer::time_left(uint32_t now) const {
  const uint32_t p = static_cast<uint32_t>(use_rate2_flag ? period2 : period);
  const uint32_t elapsed = now - last_tick;
  return elapsed <= p ? p - elapsed : 0;
}

void FrameTimer::tick(uint32_t now) {
  last_tick = now;
  const uint32_t span = now - fps_start;
  if (span >= 1000) {
    // 30 frames in a span of 1200 ms give 25.
    fps = static_cast<float>(static_cast<double>(fps_frames) / span * 1000.0);
    fps_start = now;
    fps_frames = 0;
  }
}

void FrameTimer::set_rate(int32_t r) {
  rate = r;
  period = period_of(r);
}

void FrameTimer::set_rate2(int32_t r) {
  rate2 = r;
  period2 = period_of(r);
}

void FrameTimer::pause(uint32_t now) {
  if (paused) return;
  pause_start = now;
  paused = 1;
}

void FrameTimer::resume(uint32_t now) {
  if (!paused) return;
  // Moving last_tick by the length of the pause keeps the elapsed part of the wait as it was when
  // the pause began.
  last_tick += now - pause_start;
  paused = 0;
}
