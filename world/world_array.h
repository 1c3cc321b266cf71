// The map areas of the scenario (global `world_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class WorldArray {
 public:
  void init() {}
  void deinit() {}
};

extern WorldArray world_array;
