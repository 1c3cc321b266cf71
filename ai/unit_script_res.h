// The unit AI scripts, "SCRIPT\\UNIT\\unitAI.res" (global `unit_script_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it, no script is
// found and no record exists.
#pragma once

#include <cstdint>

class Unit;

// One unit AI script.
class UnitScript {
 public:
  // Decides what the unit does; 0 when the script decided nothing.
  int32_t think(Unit&) { return 0; }
  // Lets the script answer a change the unit's orders met (a blocked attacker gone or harmless).
  void react(Unit&) {}
};

class UnitScriptRes {
 public:
  void init() {}
  void deinit() {}
  // The record of the script of that name, 0 when none: always 0 until the unit AI exists (the first
  // name asked for says so once on the debug trace).
  int32_t find(const char* name);
  // The script of record n; none until the unit AI exists.
  UnitScript* operator[](int32_t) { return nullptr; }

 private:
  bool told_ = false;
};

extern UnitScriptRes unit_script_res;
