// The item types, "ITEM.RES", by 1-based id (global `item_res`).
// Until its subsystem fills it in, the loading reads no type; a record holds what the collision
// world reads of a type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ItemInfo {
  int16_t id = 0;
  int16_t class_code = 0;                // its ITEMCLAS entry number
  int16_t type_code = 0;                 // its ITEMTYPE entry number
  uint8_t skip_intersect_with_item = 0;  // "SkipIntersectWithItem": projectiles pass it
};

class ItemRes {
 public:
  void init() {}
  void deinit() { records_.clear(); }
  // Links the item types to the unit types loaded after them.
  void update() {}
  // Appends a type; answers its id.
  int16_t add(const ItemInfo& info);
  // The type, or null outside 1..count.
  const ItemInfo* operator[](int32_t id) const {
    return id >= 1 && id <= count() ? &records_[size_t(id - 1)] : nullptr;
  }
  int32_t count() const { return int32_t(records_.size()); }

 private:
  std::vector<ItemInfo> records_;
};

extern ItemRes item_res;
