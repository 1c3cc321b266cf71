// The upgrade interface screen (global `upgrade_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class UpgradeInterface {
 public:
  void build() {}
  void free() {}
};

extern UpgradeInterface upgrade_interface;
