// The interactive map items of the scenario (global `item_array`), by 1-based record number.
// Until its subsystem fills it in, an item holds what the collision world reads of it: its record
// number, its type with the codes copied from it, and its actor (owned by whoever placed it).
#pragma once

#include <cstdint>

#include "foundation/record_array.h"

class Actor;

class Item {
 public:
  int16_t recno = 0;
  int16_t item_type = 0;   // item type id in item_res
  int16_t class_code = 0;  // copied from the type
  int16_t type_code = 0;
  Actor* actor = nullptr;
};

class ItemArray {
 public:
  ItemArray() : items_("ItemArray") {}
  void init() {}
  void deinit();
  // A new item of the type (an unknown type gives zero codes); answers its record number. Freed
  // records are filled first, the most recently freed first.
  int32_t create(int16_t item_type);
  // The item, or null for an empty or unknown record.
  Item* operator[](int32_t recno) const { return items_[recno]; }
  bool is_deleted(int32_t recno) const { return items_.is_free(recno); }
  // Deleting a record that is 0, past the end or already free is fatal ("ItemArray[]").
  void del(int32_t recno) { items_.del(recno); }

 private:
  RecordArray<Item> items_;
};

extern ItemArray item_array;
