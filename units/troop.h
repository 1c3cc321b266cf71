// The troop a leading unit owns. Until its subsystem fills it in, a troop holds only the record
// numbers of its members: a unit that has one is a troop leader.
#pragma once

#include <cstdint>
#include <vector>

class Troop {
 public:
  std::vector<int32_t> members;
};
