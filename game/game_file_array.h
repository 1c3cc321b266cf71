// The saved-game slots (global `game_file_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class GameFileArray {
 public:
  void init() {}
  void deinit() {}
};

extern GameFileArray game_file_array;
