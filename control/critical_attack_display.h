// The critical-attack display (global `critical_attack_display`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class CriticalAttackDisplay {
 public:
  // With `tables_only` set, only its sprite tables.
  void init(int /*tables_only*/) {}
  void deinit() {}
};

extern CriticalAttackDisplay critical_attack_display;
