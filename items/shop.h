// A shop: the goods its screen offers, copied from a sale list, restocked every game hour while
// restocking is on (always for a potion shop).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "items/facility.h"

class Shop : public Facility {
 public:
  static constexpr int32_t RESTOCK_MS = 3600000;

  struct Entry {
    int16_t item_type = 0;
    float price_factor = 0.0f;
    int32_t stock = 0;  // -1 unlimited
    int32_t level = 0;
  };

  Shop* as_shop() override { return this; }
  void process() override;

  // Copies sale list `record` (unique items already given out left out); a record without a list
  // leaves the shop an empty list.
  void set_sell_list(int32_t record);
  // Rebuilds the list from the record: half the listed stock plus what is left, at most the listed
  // stock; unlimited stays unlimited.
  void restock(int32_t record);
  int32_t sell_count() const { return list ? static_cast<int32_t>(list->size()) : 0; }
  // Entry n (1-based); null outside the list.
  Entry* sell_entry(int32_t n);

  std::unique_ptr<std::vector<Entry>> list;
  float price_factor = 0.0f;
  int32_t can_regen = 0;
  int32_t regen_ms = 0;
  int32_t record = 0;
  uint8_t kind = 0;  // POTION 0, WEAPON 1
};
