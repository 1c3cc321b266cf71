// The main game interface screen (global `main_game_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

#include <cstdint>

class MainGameInterface {
 public:
  void build() {}
  void free() {}
  // Clears the play screen's state when the world is unloaded.
  void reset() {}
  // The timed hot-key notice is showing.
  uint8_t hotkey_notice = 0;
  // Objectives listed on the screen.
  int32_t objective_count = 0;
};

extern MainGameInterface main_game_interface;
