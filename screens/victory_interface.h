// The victory interface screen (global `victory_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class VictoryInterface {
 public:
  void build() {}
  void free() {}
  void reset() {}
};

extern VictoryInterface victory_interface;
