// The race table (global `race_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class RaceRes {
 public:
  void init() {}
  void deinit() {}
};

extern RaceRes race_res;
