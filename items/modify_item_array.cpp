#include "items/modify_item_array.h"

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
