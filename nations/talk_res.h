// The diplomacy messages of the scenario (global `talk_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class TalkRes {
 public:
  void init() {}
  void deinit() {}
};

extern TalkRes talk_res;
