// The item modifiers of the scenario (global `modify_item_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class ModifyItemArray {
 public:
  void init() {}
  void deinit() {}
};

extern ModifyItemArray modify_item_array;
