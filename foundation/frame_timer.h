// Frame pacing: how long the main loop waits for the next frame, and the frames per second
// shown on screen. Times are milliseconds of the system's millisecond clock, compared as
// unsigned 32-bit values so that the clock may wrap.
#pragma once

#include <cstdint>

class FrameTimer {
 public:
  void init(int32_t frame_rate, int32_t frame_rate2, int32_t skip, uint32_t now);
  // Milliseconds until the next frame is due; 0 when it is due.
  uint32_t time_left(uint32_t now) const;
  // A frame starts. No lag is carried over: a late frame does not make the next come sooner.
  void tick(uint32_t now);
  // A frame ended.
  void count_frame() { ++fps_frames; }
  bool on_rate1() const { return use_rate2_flag == 0; }
  // Frames are never late.
  bool not_late() const { return true; }
  void set_rate(int32_t r);
  void set_rate2(int32_t r);
  void use_rate2() { use_rate2_flag = 1; }
  void use_rate1() { use_rate2_flag = 0; }
  void pause(uint32_t now);
  void resume(uint32_t now);

  int32_t max_skip = 0;  // accepted, without effect
  int32_t rate = 0;
  int32_t period = 0;
  int32_t rate2 = 0;
  int32_t period2 = 0;
  int32_t use_rate2_flag = 0;
  uint32_t last_tick = 0;
  int32_t paused = 0;
  uint32_t pause_start = 0;
  uint32_t fps_start = 0;
  int32_t fps_frames = 0;
  float fps = 0.0f;
};

extern FrameTimer frame_timer;
