// The animation event scripts, "animscr.res" (global `animation_script_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class AnimScrRes {
 public:
  void init() {}
  void deinit() {}
};

extern AnimScrRes animation_script_res;
