// The glow lights of the scenario (global `glowing_light_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it, and no
// glow light is drawn.
#pragma once

class Camera;

class GlowingLightArray {
 public:
  void init() {}
  void deinit() {}
  // Draws the glow lights into a view.
  void draw(Camera& /*camera*/) {}
};

extern GlowingLightArray glowing_light_array;
