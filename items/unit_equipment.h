// The equipment a unit carries: the weapon set's two hands, a ranged weapon, its ammunition and
// three inventory grids (the accessory grid of 4 x 1 cells, the main bag of 6 x 8 and the second
// bag of 6 x 4). `equip` decides where an obtained item goes; `stat_bonus` turns what the unit
// holds and wears into the bonuses its stats are computed with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "items/inventory_grid.h"
#include "items/item_entry.h"

class ItemUserValues;
struct StoredEquipment;

class UnitEquipment {
 public:
  // The item bonus codes.
  enum Bonus : int32_t {
    MAX_HIT_POINT = 1,
    MAX_ENERGY_POINT = 2,
    STRENGTH = 3,
    DEXTERITY = 4,
    DEFENSE = 5,
    LEADERSHIP = 6,
    WEAPON_DAMAGE = 7,
    WEAPON_DAMAGE_MULTIPLIER = 8,
    REDUCE_MELEE_DAMAGE_SUSTAINED = 9,
    ARROW_DEFLECT_OFF = 10,
    A_ATTACK_DAMAGE = 11,
    B_ATTACK_DAMAGE = 12,
    JUMP_ATTACK_B_DAMAGE = 13,
    RUSH_ATTACK_DAMAGE = 14,
    DOWN_ATTACK_DAMAGE = 15,
    RANGE_DISTANCE = 16,
    RATE_OF_FIRE = 17,
    MORALE_BASE = 18,
    MORALE_DROP = 19,
    FATAL_KILL = 20,
    EP_CONSUME = 21,
    DAMAGE_SUSTAINED = 22,
    TROOP_SIZE = 23,
  };
  enum Grid { ACCESSORY_GRID, MAIN_BAG, SECOND_BAG, GRID_COUNT };
  // Every unit's grids have these sizes (one page each).
  static constexpr int32_t GRID_COLUMNS[GRID_COUNT] = {4, 6, 6};
  static constexpr int32_t GRID_ROWS[GRID_COUNT] = {1, 8, 4};

  UnitEquipment() = default;
  virtual ~UnitEquipment() = default;
  UnitEquipment(const UnitEquipment&) = delete;
  UnitEquipment& operator=(const UnitEquipment&) = delete;

  // 0 nothing in the hands, 1 the weapon set (one weapon per hand), 2 the ranged weapon in the
  // hands.
  int32_t hand_mode = 0;
  void set_hand_mode(int32_t mode) { hand_mode = mode; }

  // The three grids when asked; `ensure_grids` makes the main bag, the second bag and the accessory
  // grid, each only when missing.
  void create_grids(bool create);
  void ensure_grids();
  void ensure_accessory_grid();
  InventoryGrid* grid(int which) const {
    return which >= 0 && which < GRID_COUNT ? grids_[which].get() : nullptr;
  }

  // Weapon set 1 only (any other set does nothing); hand 0 or 1. A hand's former entry is replaced.
  void set_hand_slot(int set, int hand, int16_t type, int16_t level, int16_t count, int32_t owner_value = 0,
                     int32_t owner_reference = 0, int32_t owner_extra = 0);
  void clear_hand_slot(int set, int hand);
  // Item types 11 (bow) and 12 (crossbow) only.
  bool set_ranged_slot(int16_t type, int16_t level, int16_t count, int32_t owner_value = 0,
                       int32_t owner_reference = 0, int32_t owner_extra = 0);
  void free_ranged_slot() { ranged_.reset(); }
  void set_ammo_slot(int16_t type, int16_t level, int16_t count, int32_t owner_value = 0,
                     int32_t owner_reference = 0, int32_t owner_extra = 0);
  void free_ammo_slot() { ammo_.reset(); }
  // Lowers the ammunition by n; below 1 the entry is freed.
  void use_ammo(int32_t n);

  // Mode 1 the hand's entry, mode 2 the ranged entry for either hand, otherwise null.
  const ItemEntry* hand_item(int hand) const;
  // The entry in a hand slot whatever the mode.
  const ItemEntry* hand_slot(int hand) const { return hand == 0 || hand == 1 ? hands_[hand].get() : nullptr; }
  const ItemEntry* ranged_item() const { return ranged_.get(); }
  const ItemEntry* ammo_item() const { return ammo_.get(); }
  // The types of those entries, 0 for none.
  int16_t hand_slot_type(int hand) const { return type_of(hand_slot(hand)); }
  int16_t ranged_item_type() const { return type_of(ranged_.get()); }
  int16_t ammo_item_type() const { return type_of(ammo_.get()); }

  // A new slot of the item type's size at that place (nothing when the cells are taken); `bag` 0
  // the main bag, 1 the second. Answer the slot number, 0 when nothing was placed.
  int32_t place_in_accessory_grid(int16_t type, int16_t level, int16_t count, int32_t owner_value,
                                  int32_t owner_reference, int32_t owner_extra, int32_t page, int32_t column,
                                  int32_t row);
  int32_t place_in_bag(int16_t type, int16_t level, int16_t count, int32_t owner_value,
                       int32_t owner_reference, int32_t owner_extra, int32_t page, int32_t column,
                       int32_t row, int bag);
  void remove_from_accessory_grid(int32_t slot);
  void remove_from_bag(int32_t slot, int bag);

  // Stores an obtained item: 1 when everything was stored, 0 when nothing could be, -n when n units
  // were left over. The second-bag-only flag matters for goods alone. (Virtual so that tests can
  // take or refuse items.)
  virtual int32_t equip(int16_t type, int16_t level, int32_t count, int32_t unit_recno,
                        int32_t owner_value = 0, int32_t owner_reference = 0, int32_t owner_extra = 0,
                        bool second_bag_only = false);

  // The bonus of a stat code for the unit `unit_recno` (its values come through the items'
  // imports). Virtual so that tests can answer chosen bonuses.
  virtual int32_t stat_bonus(int32_t code, int32_t unit_recno) const;
  // The same for a unit given by its values (null: an unknown unit, which meets no requirement).
  int32_t stat_bonus_for(int32_t code, const ItemUserValues* unit) const;

  int32_t count_of_class(int32_t class_id) const;
  int32_t count_item(int16_t type) const;
  // Hands, ranged and ammunition slots and the accessory grid lose every entry of the type; each
  // bag loses up to `count` units (a count below 1: all).
  void remove_item(int16_t type, int32_t unit_recno, int32_t count);
  void copy_from(const UnitEquipment& other);

  // The stored form (entries hand 0, hand 1, ammunition, ranged; the three grids).
  void to_stored(StoredEquipment& out) const;
  // False, with the reason, for a stored form that does not hold together; the block is then
  // empty.
  bool from_stored(const StoredEquipment& in, std::string* why);

 private:
  static int16_t type_of(const ItemEntry* e) { return e ? e->type : 0; }
  bool excluded(int32_t slot) const;
  // The first free place of the main bag, else the second bag; false when neither has one.
  bool store_in_bags(int16_t type, int16_t level, int32_t count, int32_t owner_value, int32_t owner_reference,
                     int32_t owner_extra);

  std::unique_ptr<ItemEntry> hands_[2];
  std::unique_ptr<ItemEntry> ranged_;
  std::unique_ptr<ItemEntry> ammo_;
  std::unique_ptr<InventoryGrid> grids_[GRID_COUNT];
  // Accessory slots left out while their own requirements are tested.
  mutable std::vector<int32_t> excluded_;
};
