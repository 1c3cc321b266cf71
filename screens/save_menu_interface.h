// The save menu interface screen (global `save_menu_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

#include <cstdint>

class SaveMenuInterface {
 public:
  void build() {}
  void free() {}
  // The menu's own screen comes later: it never opens, so callers go on at once.
  void open(int /*origin*/, int /*from_game_menu*/) {}
  int is_active() const { return active; }
  void draw(uint8_t /*pass_bits*/) {}

  uint8_t active = 0;
  uint8_t load_mode = 0;  // 1 lists the games to load, 0 saves
};

extern SaveMenuInterface save_menu_interface;
