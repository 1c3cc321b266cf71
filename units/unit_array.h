// Every unit of the world (global `unit_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it, and it holds
// no unit: every record number answers none.
#pragma once

#include <cstdint>

class Unit;

class UnitArray {
 public:
  void init() {}
  void clear() {}

  // The unit of a record number; null for a deleted record or a number outside the array.
  Unit* operator[](int32_t) const { return nullptr; }
};

extern UnitArray unit_array;
