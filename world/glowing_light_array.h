// The glow lights of the scenario (global `glowing_light_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class GlowingLightArray {
 public:
  void init() {}
  void deinit() {}
};

extern GlowingLightArray glowing_light_array;
