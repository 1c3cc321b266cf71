// The shops' sale lists, "ITEM\SELLITEM.RES" (global `sell_item_res`): the goods a shop offers,
// with price factors, stock and level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/item_lookup.h"

struct SaleRecord {
  int16_t item_type = 0;  // 0 when the name is unknown
  float price_factor = 0;
  int32_t stock = 0;  // -1 is the shop's own mark
  int32_t level = 0;  // -1 in the text takes the type's lowest level
  char item_name[33] = {};
};

struct SellItemEntry {
  static constexpr uint8_t KIND_POTION = 0, KIND_WEAPON = 1;
  int16_t recno = 0;
  char name[17] = {};
  std::vector<SaleRecord> records;
  float price_factor = 0;  // the shop's
  uint8_t kind = KIND_POTION;
};

class SellItemRes {
 public:
  static constexpr const char* PACK_PATH = "ITEM\\SELLITEM.RES";
  ~SellItemRes() { deinit(); }
  // Reads the pack; a missing pack or a damaged entry is fatal, naming the pack.
  void init(const ItemLookup& items = {});
  void deinit();
  // Reads one list's text (`pack` and `entry` name it in errors); answers its number.
  int add_from_text(const uint8_t* data, uint32_t size, const char* pack, const char* entry,
                    const ItemLookup& items);
  // 1-based number of the first list of that name (case ignored), 0 when none.
  int find(const char* name) const;
  // List n (1-based, no check).
  const SellItemEntry& operator[](int n) const { return entries_[static_cast<size_t>(n - 1)]; }
  int count() const { return static_cast<int>(entries_.size()); }
  uint8_t loaded = 0;

 private:
  std::vector<SellItemEntry> entries_;
};

extern SellItemRes sell_item_res;
