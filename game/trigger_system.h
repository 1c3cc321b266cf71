// The triggers that deliver every hit (global `trigger_system`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class TriggerSystem {
 public:
  void init() {}
  void clear() {}
};

extern TriggerSystem trigger_system;
