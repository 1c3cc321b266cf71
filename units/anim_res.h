// The animation table of the unit actions (global `animation_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class AnimRes {
 public:
  void init() {}
  void deinit() {}
};

extern AnimRes animation_res;
