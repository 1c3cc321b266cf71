// The items that take part in the per-frame item update (global `modify_item_array`): every item
// whose class can change over time. Once a frame, from the highest record number down, an item that
// has finished is deleted and every other one runs its per-frame step. Each item remembers its
// record number here (0 when it is not listed).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/record_array.h"

class Item;
class ItemArray;
class SaveReader;
class SaveWriter;

class ModifyItemArray {
 public:
  ModifyItemArray() : entries_("ModifyItemArray") {}
  void init() {}
  // Frees every entry, the last first.
  void deinit() { entries_.clear(); }
  // Lists the item of `owner`'s record `item_recno` (the most recently freed slot first), writes the
  // number into the item and answers it.
  int32_t add(ItemArray& owner, int32_t item_recno);
  void del(int32_t recno) { entries_.del(recno); }
  // The per-frame step.
  void process();
  Item* operator[](int32_t recno) const {
    const Entry* e = entries_[recno];
    return e ? e->item : nullptr;
  }
  bool is_deleted(int32_t recno) const { return entries_.is_free(recno); }
  int32_t size() const { return entries_.size(); }

  // The saved form, beside the item array's: the slot count, per slot 0 or 1 and the item's record number,
  // then the free list. An entry whose item `leave_out` names is written as a free slot, after the
  // free list's own. Read after `owner`'s items: an entry whose item was not brought back stays empty, and
  // an item listed twice refuses the section.
  int write(SaveWriter& w, const std::function<bool(const Item&)>& leave_out = nullptr) const;
  int read(SaveReader& r, ItemArray& owner);

 private:
  struct Entry {
    Item* item = nullptr;
    ItemArray* owner = nullptr;
  };
  RecordArray<Entry> entries_;
};

extern ModifyItemArray modify_item_array;
