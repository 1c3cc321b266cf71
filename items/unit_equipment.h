// The equipment a unit carries: two hand slots, an ammunition slot, a two-handed slot and three
// inventory grids. Until its subsystem fills it in, it holds the item types of its slots and which
// grids it has, and every bonus it answers is that of an equipment without items.
#pragma once

#include <cstdint>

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

  UnitEquipment() = default;
  virtual ~UnitEquipment() = default;
  UnitEquipment(const UnitEquipment&) = delete;
  UnitEquipment& operator=(const UnitEquipment&) = delete;

  // The hand mode: 0 empty hands, 1 one item per hand, 2 and above a two-handed weapon (or a bow
  // with its ammunition).
  int32_t hand_mode = 0;

  // Slot 0 (right) or 1 (left); another slot changes nothing.
  void set_hand_slot(int slot, int16_t item_type) {
    if (slot == 0 || slot == 1) hand_slots_[slot] = item_type;
  }
  void set_ammo_slot(int16_t item_type) { ammo_slot_ = item_type; }
  void set_two_hand_slot(int16_t item_type) { two_hand_slot_ = item_type; }
  // The item type in hand slot 0 or 1, 0 none.
  int16_t hand_item(int slot) const { return slot == 0 || slot == 1 ? hand_slots_[slot] : 0; }
  int16_t ammo_item() const { return ammo_slot_; }
  int16_t two_hand_item() const { return two_hand_slot_; }

  // The equipment grid (made for every unit) and the two inventory grids (captains and above).
  void create_grids(int32_t) { has_grids_ = true; }
  void create_inventory_grids() { has_inventory_grids_ = true; }
  bool has_grids() const { return has_grids_; }
  bool has_inventory_grids() const { return has_inventory_grids_; }

  // The total of a bonus over the items whose requirements the unit `unit_recno` meets; for
  // MORALE_BASE the largest item value (0 without one), for MORALE_DROP 0 as soon as one item
  // carries it and 100 otherwise. (Virtual so that tests can answer chosen bonuses.)
  virtual int32_t stat_bonus(int32_t code, int32_t unit_recno) const;
  // Places a picked-up stack (type, level, count and its three values) in the grids of the unit
  // `unit_recno`; answers whether it was taken. Until the grids hold items nothing is taken.
  // (Virtual so that tests can take items.)
  virtual bool equip(int16_t item_type, int16_t level, int16_t count, int32_t unit_recno,
                     const int32_t values[3]);

 private:
  int16_t hand_slots_[2] = {};
  int16_t ammo_slot_ = 0;
  int16_t two_hand_slot_ = 0;
  bool has_grids_ = false;
  bool has_inventory_grids_ = false;
};
