// The water waves of the scenario (global `water_wave_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class WaterWaveArray {
 public:
  void load() {}
  void free() {}
};

extern WaterWaveArray water_wave_array;
