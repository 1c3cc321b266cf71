// The sound manager: twelve effect channels and four stream sources (global `sound_man`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class SoundMan {
 public:
  void init() {}
  void deinit() {}
};

extern SoundMan sound_man;
