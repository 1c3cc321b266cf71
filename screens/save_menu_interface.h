// The save menu interface screen (global `save_menu_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it, and open
// only records what was asked: the screen never shows, so its callers go on at once.
#pragma once

#include <cstdint>

class SaveMenuInterface {
 public:
  void build() {}
  void free() {}
  // Opens the screen in the mode the opener set in `load_mode` first.
  void open(int return_to_game_over, int origin) {
    ++open_count;
    opened_load_mode = load_mode;
    opened_return_to_game_over = return_to_game_over;
    opened_origin = origin;
  }
  int is_active() const { return active; }
  bool opened_from_game_over() const { return opened_return_to_game_over != 0; }
  void draw(uint8_t /*pass_bits*/) {}

  uint8_t active = 0;
  uint8_t load_mode = 0;  // 1 lists the games to load, 0 saves
  // The opens asked for, the last one's mode and arguments.
  int32_t open_count = 0;
  uint8_t opened_load_mode = 0;
  int32_t opened_return_to_game_over = 0;
  int32_t opened_origin = 0;
};

extern SaveMenuInterface save_menu_interface;
