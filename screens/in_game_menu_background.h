// The in game menu background screen (global `in_game_menu_background`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class InGameMenuBackground {
 public:
  void build() {}
  void free() {}
};

extern InGameMenuBackground in_game_menu_background;
