// The save menu interface screen (global `save_menu_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class SaveMenuInterface {
 public:
  void build() {}
  void free() {}
};

extern SaveMenuInterface save_menu_interface;
