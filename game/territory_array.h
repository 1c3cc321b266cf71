// The territories of the scenario (global `territory_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class TerritoryArray {
 public:
  void init() {}
  void clear() {}
};

extern TerritoryArray territory_array;
