// The sound table, sorted by name; a sound id is the 1-based place in that order (global `sound_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class SoundRes {
 public:
  void init() {}
  void deinit() {}
};

extern SoundRes sound_res;
