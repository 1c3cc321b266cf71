// The experience level table (global `level_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class LevelRes {
 public:
  void init() {}
  void deinit() {}
};

extern LevelRes level_res;
