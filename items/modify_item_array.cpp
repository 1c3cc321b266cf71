/*
 * Keeps the list of items that need a step each frame. add() makes an entry from an item pointer
 * and its owning array and writes the entry's number back into the item, which ties the two
 * together. process() then walks the entries and either deletes an item through its owner or runs
 * it. write() and read() carry the slots and the free list through a save, with read() looking
 * each item up again by its record number.
 */
#include "items/modify_item_array.h"

#include <string>
#include <vector>

#include "data/item_res.h"
#include "game/save_stream.h"
#include "items/item_array.h"

ModifyItemArray modify_item_array;

int32_t ModifyItemArray::add(ItemArray& owner, int32_t item_recno) {
  Item* item = owner[item_recno];
  if (!item) return 0;
  auto e = std::make_unique<Entry>();
  e->item = item;
  e->owner = &owner;
  const int32_t recno = entries_.add(std::move(e));
  item->update_number = int16_t(recno);
  return recno;
}

void ModifyItemArray::process() {
  // From the top down: a deletion during the walk skips nobody.
  for (int32_t n = entries_.size(); n >= 1; --n) {
    Entry* e = entries_[n];
    if (!e) continue;
    Item* item = e->item;
    if (item->is_removable())
      e->owner->del(item->recno);
    else
      item->process();
  }
}

int ModifyItemArray::write(SaveWriter& w, const std::function<bool(const Item&)>& leave_out) const {
  w.raw_u32(uint32_t(entries_.size()));
  std::vector<int32_t> free = entries_.free_list();
  for (int32_t n = 1; n <= entries_.size(); ++n) {
    const Entry* e = entries_[n];
    const ItemInfo* type = e && e->item ? item_res[e->item->item_type] : nullptr;
    if (type && leave_out && leave_out(*e->item)) {
      // Freed on loading; being last on the list, it is the first reused.
      free.push_back(n);
      type = nullptr;
    }
    if (!type || !type->has_world_object()) {
      w.raw_u16(0);
      continue;
    }
    w.raw_u16(1);
    w.raw_u16(uint16_t(e->item->recno));
  }
  return w.free_list(free);
}

int ModifyItemArray::read(SaveReader& r, ItemArray& owner) {
  entries_.clear();
  uint32_t slots = 0;
  // The cap of 0x7FFF keeps each slot number within the int16_t that update_number is given below.
  if (!r.raw_u32(&slots) || !r.check_count(slots, 0x7FFF, 2, "animated item slots")) return 0;
  for (uint32_t n = 1; n <= slots; ++n) {
    uint16_t present = 0, item_recno = 0;
    if (!r.raw_u16(&present)) return 0;
    if (present && !r.raw_u16(&item_recno)) return 0;
    Item* item = present ? owner[item_recno] : nullptr;
    if (!item) {
      // Free, or its item was not brought back.
      entries_.append_slot(nullptr);
      continue;
    }
    // A number other than 0 means an earlier slot has claimed this item, so the items must reach
    // this point with update_number at 0.
    if (item->update_number)
      return r.fail("item " + std::to_string(item_recno) + " is listed twice among the animated items");
    auto e = std::make_unique<Entry>();
    e->item = item;
    e->owner = &owner;
    item->update_number = int16_t(entries_.append_slot(std::move(e)));
  }
  std::vector<int32_t> free;
  if (!r.free_list(&free, slots)) return 0;
  std::string why;
  if (!entries_.load_free_list(free, &why)) return r.fail("animated items: " + why);
  return 1;
}
