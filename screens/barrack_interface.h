// The barrack interface screen (global `barrack_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class BarrackInterface {
 public:
  void build() {}
  void free() {}
};

extern BarrackInterface barrack_interface;
