// The attack combo interface screen (global `attack_combo_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class AttackComboInterface {
 public:
  void build() {}
  void free() {}
};

extern AttackComboInterface attack_combo_interface;
