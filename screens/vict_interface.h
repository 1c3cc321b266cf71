// The vict interface screen (global `vict_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class VictInterface {
 public:
  void build() {}
  void free() {}
  void close() {}
};

extern VictInterface vict_interface;
