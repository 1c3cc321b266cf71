// The music table: tracks by kind, level range and time range (global `music_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class MusicRes {
 public:
  void init() {}
  void deinit() {}
};

extern MusicRes music_res;
