// The unit types, "UNIT\\unit.res" (global `unit_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it, and no type
// name is known.
#pragma once

class UnitRes {
 public:
  void init() {}
  void deinit() {}
  // The 1-based id of a unit type name, case ignored; 0 when unknown.
  int find(const char*) const { return 0; }
};

extern UnitRes unit_res;
