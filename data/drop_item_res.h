// The drop lists, "ITEM\DROPITEM.RES" (global `drop_item_res`): weighted lists of item types from
// which treasures and item boxes draw an item and its level. "unique_random_list" stands in for a
// unique treasure already handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/item_lookup.h"

struct DropRecord {
  int16_t item_type = 0;  // 0 when the name is unknown
  int16_t level = 0;
  int32_t weight = 0;
  char item_name[33] = {};
};

struct DropItemEntry {
  int16_t recno = 0;
  char name[33] = {};
  std::vector<DropRecord> records;
  int32_t total_weight = 0;
  // Draws a record by weight (type 0 when the list is empty or all its weights are 0).
  void pick(int16_t& item_type, int16_t& level) const;
  // The draw for r in 1..total weight: walking from the last record down, the first at which r,
  // less the weights passed, falls below 1.
  void pick_at(int32_t r, int16_t& item_type, int16_t& level) const;
};

class DropItemRes {
 public:
  static constexpr const char* PACK_PATH = "ITEM\\DROPITEM.RES";
  ~DropItemRes() { deinit(); }
  // Reads the pack; a missing pack or a damaged entry is fatal, naming the pack.
  void init(const ItemLookup& items = {});
  void deinit();
  // Reads one list's text (`pack` and `entry` name it in messages); answers its number. A line with
  // a negative weight, or one that would carry the total past 32 bits, is left out with a warning
  // naming the list and the line.
  int add_from_text(const uint8_t* data, uint32_t size, const char* pack, const char* entry,
                    const ItemLookup& items);
  // 1-based number of the first list of that name (case ignored), 0 when none.
  int find(const char* name) const;
  // List n (1-based, no check).
  const DropItemEntry& operator[](int n) const { return entries_[static_cast<size_t>(n - 1)]; }
  int count() const { return static_cast<int>(entries_.size()); }
  uint8_t loaded = 0;

 private:
  std::vector<DropItemEntry> entries_;
};

extern DropItemRes drop_item_res;
