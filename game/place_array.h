// The places of the scenario (global `place_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class PlaceArray {
 public:
  void init() {}
  void clear() {}
};

extern PlaceArray place_array;
