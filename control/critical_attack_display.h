// The critical-attack display (global `critical_attack_display`).
// Until its subsystem fills it in, the game object's loading only starts and frees it, and no combo is
// offered.
#pragma once

#include <cstdint>

class CriticalAttackDisplay {
 public:
  // With `tables_only` set, only its sprite tables.
  void init(int /*tables_only*/) {}
  void deinit() {}
  // Offers the hero a new critical combo: nothing yet (the first call says so once on the debug
  // trace).
  void pick_combo();
  // An attack-related input of the hero ('A' light, 'B' heavy, 'C' guard, 'D' jump, 'E' energy);
  // `restart` starts the sequence over. Nothing yet: no combo is offered.
  void enter_letter(uint8_t /*letter*/, bool /*restart*/) {}
  // Draws the offered combo over the HUD: nothing yet.
  void draw() {}
  // A critical blow killed: the kill banner plays (set until its drawing ends it).
  void start_kill_banner() { kill_banner = 1; }
  uint8_t kill_banner = 0;

  // Whether the display is shown at all; scripts switch it.
  uint8_t enabled = 1;

 private:
  bool told_ = false;
};

extern CriticalAttackDisplay critical_attack_display;
