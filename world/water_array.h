// The water regions of the scenario (global `water_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class WaterArray {
 public:
  void init() {}
  void deinit() {}
};

extern WaterArray water_array;
