// The thrown projectiles of the scenario (global `throw_item_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class ThrowItemArray {
 public:
  void init() {}
  void deinit() {}
};

extern ThrowItemArray throw_item_array;
