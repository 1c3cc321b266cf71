// The option menu interface screen (global `option_menu_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

#include <cstdint>

class OptionMenuInterface {
 public:
  void build() {}
  void free() {}
  // The menu's own screen comes later: it never opens, so callers go on at once.
  void open(int /*from_game_menu*/) {}
  int is_active() const { return active; }
  void draw(uint8_t /*pass_bits*/) {}

  uint8_t active = 0;
};

extern OptionMenuInterface option_menu_interface;
