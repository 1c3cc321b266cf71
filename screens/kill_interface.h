// The kill interface screen (global `kill_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class KillInterface {
 public:
  void build() {}
  void free() {}
  void end() {}
  void end_2() {}
};

extern KillInterface kill_interface;
