// The control of the current hero (global `player_controller`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class PlayerController {
 public:
  void switch_mode(int /*mode*/) {}
};

extern PlayerController player_controller;
