// The items of the running scenario (global `item_array`) by 1-based record number. The object's
// class is chosen by its type's class id; a deleted record's slot is reused, the most recently
// freed first, so the numbers of living items stay valid. Items whose class can change over time
// are put on the per-frame update list (`modify_item_array`).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/record_array.h"
#include "items/item.h"

class SaveReader;
class SaveWriter;

class ItemArray {
 public:
  static constexpr int16_t CLASS_GATE = 1, CLASS_BARRICADE = 2, CLASS_BLAST_OBSTACLE = 3, CLASS_WALL = 4,
                           CLASS_BOX = 10, CLASS_INTERACTIVE = 11, CLASS_SWITCH = 13, CLASS_PATH_ITEM = 14,
                           CLASS_NAMED = 15, CLASS_KEG = 18, CLASS_NAMED_2 = 19;

  ItemArray() : items_("ItemArray") {}
  ~ItemArray() { deinit(); }
  ItemArray(const ItemArray&) = delete;
  ItemArray& operator=(const ItemArray&) = delete;

  void init() {}
  // Destroys every item, the highest number first, and empties the array.
  void deinit();
  // A new item of the type (an unknown type gives a base item with zero codes); answers its record
  // number. The item is not placed and not in the world.
  int32_t create(int16_t item_type);
  // Stores an item object made and initialised by the caller, as `create` stores its own (no name,
  // mask or update list); answers its record number.
  int32_t adopt(std::unique_ptr<Item> item);
  // The item, or null for an empty or unknown record.
  Item* operator[](int32_t recno) const { return items_[recno]; }
  bool is_deleted(int32_t recno) const { return items_.is_free(recno); }
  // Takes the item off the update list and destroys it. Deleting a record that is 0, past the end or
  // already free is fatal ("ItemArray[]").
  void del(int32_t recno);
  int32_t size() const { return items_.size(); }
  // The highest record whose item name (or whose type's name) equals the text, case ignored; 0 none.
  int32_t find_by_name(const char* name) const;
  int32_t find_by_code(const char* type_name) const;

  // The saved form: the slot count, then per slot 0 (free, a type without a world object, or an item
  // `leave_out` names) or the class code and the item; no free list. Reading empties the array first,
  // brings every item back under its number and frees the empty slots from the lowest up, so the
  // highest is reused first. An item whose type is gone leaves its slot empty. Answers 0 on a
  // damaged section.
  int write(SaveWriter& w, const std::function<bool(const Item&)>& leave_out = nullptr) const;
  int read(SaveReader& r);

 private:
  RecordArray<Item> items_;
};

extern ItemArray item_array;
