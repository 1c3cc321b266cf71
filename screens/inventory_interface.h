// The inventory interface screen (global `inventory_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class InventoryInterface {
 public:
  void build() {}
  void free() {}
};

extern InventoryInterface inventory_interface;
