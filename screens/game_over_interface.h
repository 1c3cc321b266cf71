// The game over interface screen (global `game_over_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class GameOverInterface {
 public:
  void build() {}
  void free() {}
};

extern GameOverInterface game_over_interface;
