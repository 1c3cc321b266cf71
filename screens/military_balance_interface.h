// The military balance interface screen (global `military_balance_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class MilitaryBalanceInterface {
 public:
  void build() {}
  void free() {}
};

extern MilitaryBalanceInterface military_balance_interface;
