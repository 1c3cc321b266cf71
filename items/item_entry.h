// What can be picked up or carried of one item type: the type, how many, the level and three values
// its owner keeps (18 bytes when saved).
#pragma once

#include <cstdint>

struct ItemEntry {
  static constexpr uint32_t RECORD_SIZE = 18;
  enum Value { OWNER_VALUE, OWNER_REFERENCE, OWNER_EXTRA };

  int16_t type = 0;   // item type id in item_res, 0 empty
  int16_t count = 0;  // a negative count marks a single piece that is never merged
  int16_t level = 0;
  int32_t values[3] = {};

  void init(int16_t item_type, int16_t item_level, int16_t item_count) {
    *this = ItemEntry();
    type = item_type;
    level = item_level;
    count = item_count;
  }

  // Entries of one stack share the type, the owner value and the owner reference.
  bool same_stack(int16_t item_type, int32_t owner_value, int32_t owner_reference) const {
    return type == item_type && values[OWNER_VALUE] == owner_value &&
           values[OWNER_REFERENCE] == owner_reference;
  }
  bool same_stack(const ItemEntry& other) const {
    return same_stack(other.type, other.values[OWNER_VALUE], other.values[OWNER_REFERENCE]);
  }

  // Free room below the type's stack maximum; never negative (an entry above its maximum, or a
  // single piece, has none).
  int32_t room() const;
  // Moves as much of `amount` as there is room for into the entry; the rest stays in `amount`.
  void add_count(int32_t& amount);

  // The 18 saved bytes: type, count, level, owner value, owner reference, owner extra. The owner
  // reference points at a live object, so it is written as 0 and read as none.
  void write(uint8_t* out) const;
  void read(const uint8_t* in);
};
