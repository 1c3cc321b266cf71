// The main game interface screen (global `main_game_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

#include <cstdint>

class SaveReader;
class SaveWriter;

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

  // The objective list as saved games keep it.
  struct ObjectiveList {
    uint8_t shown = 0;
    uint8_t second_flag = 0;
    int32_t animation_state = 0;
    int32_t start_time = 0;  // game clock, ms
    int16_t text_lengths[20] = {};
    int16_t row_states[20] = {};
    int16_t row_count = 0;
    int32_t row_start_times[20] = {};
    int32_t objective_ids[40] = {};
  };
  ObjectiveList objectives;

  // The saved-game section: the objective list. A row count outside 0..20 is refused.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);
};

extern MainGameInterface main_game_interface;
