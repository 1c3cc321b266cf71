// The ingame menu interface screen (global `ingame_menu_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class IngameMenuInterface {
 public:
  void build() {}
  void free() {}
};

extern IngameMenuInterface ingame_menu_interface;
