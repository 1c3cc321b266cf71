// The unit types, "UNIT\\unit.res" (global `unit_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class UnitRes {
 public:
  void init() {}
  void deinit() {}
};

extern UnitRes unit_res;
