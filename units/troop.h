// The troop a leading unit owns. Until its subsystem fills it in, a troop holds only the record
// numbers of its members: a unit that has one is a troop leader, and it keeps no formation.
#pragma once

#include <cstdint>
#include <vector>

class Troop {
 public:
  // Mode 0 the per-frame check, 1 at once: no formation is kept yet.
  void update_formation(int /*mode*/, int /*at_once*/) {}

  std::vector<int32_t> members;
};
