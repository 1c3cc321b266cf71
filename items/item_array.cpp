/*
 * Owns the items by record number, from creation through lookup and deletion to the save file.
 * Creating and loading go through one class choice, so the class code in a save slot brings back
 * the matching C++ class. An item can also stand on the update list, so whatever destroys it here
 * clears its entry there first. Writing and reading walk the slots in ascending order, which keeps
 * the record numbers held elsewhere, such as a stack's item, valid after a load.
 */
#include "items/item_array.h"

#include <strings.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/item_res.h"
#include "game/save_stream.h"
#include "items/barricade.h"
#include "items/blast_obstacle.h"
#include "items/explosive_keg.h"
#include "items/gate.h"
#include "items/item_box.h"
#include "items/item_switch.h"
#include "items/modify_item_array.h"
#include "items/path_item.h"
#include "items/wall.h"

ItemArray item_array;

namespace {

// The object of the class that the type's class id chooses.
std::unique_ptr<Item> make_item(int16_t class_id) {
  // Class ids without a line here, such as CLASS_NAMED, CLASS_INTERACTIVE or the 0 of an unknown
  // type, get a plain Item. For the first two, create() sets the name or the trigger mask that
  // marks them out.
  if (class_id == ItemArray::CLASS_KEG) return std::make_unique<ExplosiveKeg>();
  if (class_id == ItemArray::CLASS_GATE) return std::make_unique<Gate>();
  if (class_id == ItemArray::CLASS_BARRICADE) return std::make_unique<Barricade>();
  if (class_id == ItemArray::CLASS_BLAST_OBSTACLE) return std::make_unique<BlastObstacle>();
  if (class_id == ItemArray::CLASS_WALL) return std::make_unique<Wall>();
  if (class_id == ItemArray::CLASS_BOX) return std::make_unique<ItemBox>();
  if (class_id == ItemArray::CLASS_SWITCH) return std::make_unique<ItemSwitch>();
  if (class_id == ItemArray::CLASS_PATH_ITEM) return std::make_unique<PathItem>();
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
  // The record number exists only once the array holds the object, so init() above runs with recno
  // still 0. The array owns the object from here on.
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
  // Only an entry that really points at this item is removed, since the number could belong to
  // another item. An empty record skips this test and is left to items_.del() to reject.
  if (item && item->update_number && modify_item_array[item->update_number] == item)
    modify_item_array.del(item->update_number);
  items_.del(recno);
}

int32_t ItemArray::find_by_name(const char* name) const {
  // Walking down makes the highest number win among duplicates: with the same name at 3 and 7 the
  // answer is 7.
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

int ItemArray::write(SaveWriter& w, const std::function<bool(const Item&)>& leave_out) const {
  w.raw_u32(uint32_t(items_.size()));
  for (int32_t n = 1; n <= items_.size(); ++n) {
    const Item* item = items_[n];
    const ItemInfo* type = item ? item_res[item->item_type] : nullptr;
    // A slot left out still writes its 0, because read() takes an item's number from its place in
    // the sequence.
    if (!type || !type->has_world_object() || (leave_out && leave_out(*item))) {
      w.raw_u16(0);
      continue;
    }
    w.raw_u16(uint16_t(item->class_code));
    if (!item->save(w)) return 0;
  }
  return 1;
}

int ItemArray::read(SaveReader& r) {
  deinit();
  uint32_t slots = 0;
  // 0x7FFF is the highest number that the int16_t recno can hold.
  if (!r.raw_u32(&slots) || !r.check_count(slots, 0x7FFF, 2, "item slots")) return 0;
  std::vector<int32_t> empty;
  for (uint32_t n = 1; n <= slots; ++n) {
    uint16_t code = 0;
    if (!r.raw_u16(&code)) return 0;
    std::unique_ptr<Item> item = code ? make_item(int16_t(code)) : nullptr;
    if (item) {
      const int got = item->load(r);
      // An error the reader has already recorded keeps its own message; otherwise the failure is
      // recorded here with the slot number.
      if (got == 0) return r.ok() ? r.fail("item " + std::to_string(n) + " cannot be read") : 0;
      if (got < 0) item.reset();  // its type is gone (warned)
    }
    if (!item) {
      // The empty slot must still be appended: with three slots and the second empty, the third
      // item comes back as 3, not 2.
      items_.append_slot(nullptr);
      empty.push_back(int32_t(n));
      continue;
    }
    // The number comes from the slot; the update list gives its own number when it is read.
    item->recno = int16_t(n);
    item->update_number = 0;
    items_.append_slot(std::move(item));
  }
  std::string why;
  if (!items_.load_free_list(empty, &why)) return r.fail("items: " + why);
  return 1;
}
