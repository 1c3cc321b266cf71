// One saved-game slot of `game_file_array`. Until the saved-game files exist, only the fields the
// screens read.
#pragma once

#include <cstdint>

class GameFile {
 public:
  char path[261] = {};
  uint32_t scenario_number = 0;  // the game's scenario when it was saved
};
