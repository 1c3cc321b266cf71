// The unit upgrades (global `upgrade_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class UpgradeRes {
 public:
  void init() {}
  void deinit() {}
};

extern UpgradeRes upgrade_res;
