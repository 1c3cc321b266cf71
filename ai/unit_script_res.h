// The unit AI scripts, "SCRIPT\\UNIT\\unitAI.res" (global `unit_script_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it, and no script
// is found.
#pragma once

#include <cstdint>

class UnitScriptRes {
 public:
  void init() {}
  void deinit() {}
  // The record of the script of that name, 0 when none: always 0 until the unit AI exists (the first
  // name asked for says so once on the debug trace).
  int32_t find(const char* name);

 private:
  bool told_ = false;
};

extern UnitScriptRes unit_script_res;
