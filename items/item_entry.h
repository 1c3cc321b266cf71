// What can be picked up or carried of one item type: the type, how many, the level and three values
// its owner keeps (18 bytes when saved).
#pragma once

#include <cstdint>

struct ItemEntry {
  static constexpr uint32_t RECORD_SIZE = 18;

  int16_t type = 0;  // item type id in item_res, 0 empty
  int16_t count = 0;
  int16_t level = 0;
  int32_t values[3] = {};

  void init(int16_t item_type, int16_t item_level, int16_t item_count) {
    *this = ItemEntry();
    type = item_type;
    level = item_level;
    count = item_count;
  }
};
