// The control of the current hero (global `player_controller`).
// Until its subsystem fills it in: the control mode and the cursor it wants.
#pragma once

#include <cstdint>

class PlayerController {
 public:
  static constexpr int32_t COMMAND_MODE = 4;

  void switch_mode(int /*mode*/) {}
  // After an interface closes: the cursor as the current control mode wants it (hidden in the hero
  // modes 0, 1 and 3, shown in mode 2; the command mode drops its drag).
  void restore_cursor();

  int32_t mode = 0;           // 0..3 the hero control modes, 4 the command mode
  int32_t previous_mode = 0;  // the mode before the current one (the command mode keeps its keys)
  uint8_t dragging = 0;
};

extern PlayerController player_controller;
