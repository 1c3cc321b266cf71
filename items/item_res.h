// The item types, "ITEM.RES", by 1-based id (global `item_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class ItemRes {
 public:
  void init() {}
  void deinit() {}
  // Links the item types to the unit types loaded after them.
  void update() {}
};

extern ItemRes item_res;
