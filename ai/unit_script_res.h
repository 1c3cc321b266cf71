// The unit AI scripts, "SCRIPT\\UNIT\\unitAI.res" (global `unit_script_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class UnitScriptRes {
 public:
  void init() {}
  void deinit() {}
};

extern UnitScriptRes unit_script_res;
