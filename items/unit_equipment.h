// The equipment a unit carries: two hand slots, an ammunition slot, a two-handed slot and three
// inventory grids. Until its subsystem fills it in, it holds no item, and every bonus it answers is
// that of an equipment without items.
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

  // The total of a bonus over the items whose requirements the unit `unit_recno` meets; for
  // MORALE_BASE the largest item value (0 without one), for MORALE_DROP 0 as soon as one item
  // carries it and 100 otherwise. (Virtual so that tests can answer chosen bonuses.)
  virtual int32_t stat_bonus(int32_t code, int32_t unit_recno) const;
};
