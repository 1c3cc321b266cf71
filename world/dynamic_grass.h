// The dynamic grass around the camera (global `dynamic_grass`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class DynamicGrass {
 public:
  // `range` and `enabled` come from the options.
  void init(int /*range*/, int /*enabled*/) {}
  void deinit() {}
};

extern DynamicGrass dynamic_grass;
