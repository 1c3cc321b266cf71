// Every unit of the world (global `unit_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class UnitArray {
 public:
  void init() {}
  void clear() {}
};

extern UnitArray unit_array;
