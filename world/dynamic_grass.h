// The dynamic grass around the camera (global `dynamic_grass`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class DynamicGrass {
 public:
  // `range` and `enabled` come from the options.
  void init(int /*range*/, int /*enabled*/) {}
  void deinit() {}
  // Grass is drawn only while enabled (the camera modes that show the hero from near switch it).
  void enable(int flag) { enabled = flag; }

  int enabled = 0;
};

extern DynamicGrass dynamic_grass;
