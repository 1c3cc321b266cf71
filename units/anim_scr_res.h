// The animation event scripts, "animscr.res" (global `animation_script_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

#include <cstdint>

class AnimScrRes {
 public:
  void init() {}
  void deinit() {}
  // The record of the script of that code, 0 when unknown: no scripts are read yet, so every code
  // is unknown.
  int32_t find(const char* code) const {
    (void)code;
    return 0;
  }
};

extern AnimScrRes animation_script_res;
