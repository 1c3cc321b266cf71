// The vict interface screen (global `vict_interface`): the victory notice of a won part.
// Until its subsystem fills it in, it only keeps whether it is open.
#pragma once

#include <cstdint>

class VictInterface {
 public:
  void build() {}
  void free() {}
  void open() { active = 1; }
  void close() { active = 0; }
  int is_active() const { return active; }

  uint8_t active = 0;
};

extern VictInterface vict_interface;
