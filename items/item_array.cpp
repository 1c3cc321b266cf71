#include "items/item_array.h"

#include <strings.h>

#include <cstdio>
#include <memory>

#include "data/item_res.h"
#include "items/explosive_keg.h"
#include "items/modify_item_array.h"

ItemArray item_array;

namespace {

// The object of the class that the type's class id chooses. The gates, barricades, blast
// obstacles, walls, boxes, switches and path items are base items until their classes exist.
std::unique_ptr<Item> make_item(int16_t class_id) {
  if (class_id == ItemArray::CLASS_KEG) return std::make_unique<ExplosiveKeg>();
  return std::make_unique<Item>();
}

}  // namespace

void ItemArray::deinit() {
  for (int32_t n = items_.size(); n >= 1; --n) {
    Item* item = items_[n];
    if (!item) continue;
    // The update list must not keep a destroyed item.
    if (item->update_number && modify_item_array[item->update_number] == item)
      modify_item_array.del(item->update_number);
    items_.del(n);
  }
  items_.clear();
}

int32_t ItemArray::create(int16_t item_type) {
  const ItemInfo* type = item_res[item_type];
  const int16_t class_id = type ? type->class_code : 0;
  std::unique_ptr<Item> object = make_item(class_id);
  object->init(item_type);
  const int32_t recno = items_.add(std::move(object));
  Item* item = items_[recno];
  item->recno = int16_t(recno);
  if (type && (class_id == CLASS_NAMED || class_id == CLASS_NAMED_2))
    std::snprintf(item->name, sizeof item->name, "%s", type->display_name);
  if (class_id == CLASS_INTERACTIVE) item->trigger_mask = Item::TRIGGER_INTERACT;
  if (type && type->has_world_object()) modify_item_array.add(*this, recno);
  return recno;
}

int32_t ItemArray::adopt(std::unique_ptr<Item> item) {
  const int32_t recno = items_.add(std::move(item));
  items_[recno]->recno = int16_t(recno);
  return recno;
}

void ItemArray::del(int32_t recno) {
  Item* item = items_[recno];
  if (item && item->update_number && modify_item_array[item->update_number] == item)
    modify_item_array.del(item->update_number);
  items_.del(recno);
}

int32_t ItemArray::find_by_name(const char* name) const {
  for (int32_t n = items_.size(); n >= 1; --n)
    if (const Item* item = items_[n]; item && strcasecmp(item->name, name) == 0) return n;
  return 0;
}

int32_t ItemArray::find_by_code(const char* type_name) const {
  for (int32_t n = items_.size(); n >= 1; --n) {
    const Item* item = items_[n];
    const ItemInfo* type = item ? item_res[item->item_type] : nullptr;
    if (type && strcasecmp(type->name, type_name) == 0) return n;
  }
  return 0;
}
