// The nations of the scenario (global `nation_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

#include <cstdint>

class NationArray {
 public:
  void init() {}
  void deinit() {}
  // The nation being processed, 0 when none.
  int32_t processing = 0;
};

extern NationArray nation_array;
