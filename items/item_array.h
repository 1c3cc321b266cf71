// The interactive map items of the scenario (global `item_array`), by 1-based record number.
// Until its subsystem fills it in, an item holds what the collision world reads of it (its record
// number, its type with the codes copied from it, and its actor) and what a unit's hands need: an
// actor of its type's model that the item makes and owns, the hand bone it hangs on, and the world
// and scene item list it stands in.
#pragma once

#include <cstdint>

#include "foundation/record_array.h"
#include "world/world_scene.h"

class Actor;
class World;

class Item {
 public:
  Item() = default;
  ~Item();
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  // Builds the actor of the type's main model (taking a reference on it) when the item has none;
  // an item whose type has no model stays without one.
  void prepare();
  // Shows or hides the item's model.
  void set_visible(bool on);
  void set_world(World* to) { world = to; }
  // Takes the item out of its scene list and deletes the actor it made, giving its model back.
  void release_actor();

  int16_t recno = 0;
  int16_t item_type = 0;   // item type id in item_res
  int16_t class_code = 0;  // copied from the type
  int16_t type_code = 0;
  Actor* actor = nullptr;
  int32_t hand_bone = 0;  // the bone name id it hangs on, 0 none
  World* world = nullptr;
  SceneListLinks scene_links;  // the item list of the scene it stands in

 private:
  bool owns_actor_ = false;  // made by prepare(), with a reference on the type's model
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
  int32_t size() const { return items_.size(); }

 private:
  RecordArray<Item> items_;
};

extern ItemArray item_array;
