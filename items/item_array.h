// The interactive map items of the scenario (global `item_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class ItemArray {
 public:
  void init() {}
  void deinit() {}
};

extern ItemArray item_array;
