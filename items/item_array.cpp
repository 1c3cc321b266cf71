#include "items/item_array.h"

#include <memory>

#include "data/item_res.h"

ItemArray item_array;

void ItemArray::deinit() {
  items_.clear();
}

int32_t ItemArray::create(int16_t item_type) {
  auto item = std::make_unique<Item>();
  item->item_type = item_type;
  if (const ItemInfo* type = item_res[item_type]) {
    item->class_code = type->class_code;
    item->type_code = type->type_code;
  }
  const int32_t recno = items_.add(std::move(item));
  items_[recno]->recno = int16_t(recno);
  return recno;
}
