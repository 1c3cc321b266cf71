#include "items/item_array.h"

#include "data/item_res.h"

ItemArray item_array;

void ItemArray::deinit() {
  items_.clear();
  free_.clear();
}

int32_t ItemArray::create(int16_t item_type) {
  int32_t recno;
  if (!free_.empty()) {
    recno = free_.back();
    free_.pop_back();
  } else {
    items_.emplace_back();
    recno = int32_t(items_.size());
  }
  auto item = std::make_unique<Item>();
  item->recno = int16_t(recno);
  item->item_type = item_type;
  if (const ItemInfo* type = item_res[item_type]) {
    item->class_code = type->class_code;
    item->type_code = type->type_code;
  }
  items_[size_t(recno - 1)] = std::move(item);
  return recno;
}

void ItemArray::del(int32_t recno) {
  if (is_deleted(recno)) return;
  items_[size_t(recno - 1)].reset();
  free_.push_back(recno);
}
