// The light modifiers of the scenario (global `modify_light_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class ModifyLightArray {
 public:
  void init() {}
  void deinit() {}
};

extern ModifyLightArray modify_light_array;
