// The armory interface screen (global `armory_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class ArmoryInterface {
 public:
  void build() {}
  void free() {}
};

extern ArmoryInterface armory_interface;
