// The unit's side of its equipment: what its hands show in each hand mode, the inventory counts the
// event scripts ask for, and the damage of blows and shots with the factors combat applies.
#include "items/unit_equipment.h"

#include <algorithm>
#include <cstdint>

#include "data/item_res.h"
#include "game/game_settings.h"
#include "items/item.h"
#include "items/item_array.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_constants.h"
#include "units/units_imports.h"
#include "units/upgrade_res.h"

namespace {

constexpr int16_t TWO_HANDED = 2;

// An entry's damage: its type's value at the entry's level; 0 for an empty hand or unknown type.
float entry_damage(const ItemEntry* e) {
  const ItemInfo* info = e ? item_res[e->type] : nullptr;
  return info ? float(info->value_at_level(e->level)) : 0.0f;
}

// A bonus percentage as a factor: (bonus + 100) / 100.
float percent(int32_t bonus) {
  return float(int64_t{bonus} + 100) * 0.01f;
}

// The upgrade factor of a move: no use of its upgrade gives 10/11, one use exactly 1.
float upgrade_factor(int32_t uses) {
  return float(int64_t{uses} + 10) / 11.0f;
}

}  // namespace

// ---- hands ---------------------------------------------------------------------------------------

namespace {

// A new item object of the type, readied and shown on the hand's bone (the type's own bone when it
// names one, else the right hand for hand 0 and the left for hand 1).
void show_in_hand(Unit& u, int16_t type, int16_t hand) {
  const int32_t made = type ? item_array.create(type) : 0;
  Item* item = made ? item_array[made] : nullptr;
  if (item) {
    item->prepare();
    item->set_visible(true);
  }
  const ItemInfo* info = item_res[type];
  const int32_t bone = info && info->attach_bone ? info->attach_bone : hand == 1 ? 3 : 2;
  u.set_hand_item(static_cast<int16_t>(made), item ? bone : 0, hand == 1, nullptr);
}

bool is_hand(int16_t hand) {
  return hand == 0 || hand == 1;
}

}  // namespace

void Unit::clear_hand(int16_t mode, int16_t hand) {
  if (!equipment) return;
  if (mode == TWO_HANDED)
    equipment->free_ranged_slot();
  else
    equipment->clear_hand_slot(mode, hand);
  if (mode == equipment->hand_mode && !ladder_item && is_hand(hand)) set_hand_item(0, 0, hand == 1, nullptr);
}

void Unit::equip_item(int16_t mode, int16_t hand, int16_t type, int16_t level, int16_t count,
                      int32_t owner_value, int32_t owner_reference, int32_t owner_extra) {
  if (!equipment) return;
  // Mode 2 has one entry for both hands: the two-handed slot, which takes only bows and crossbows;
  // what it refuses is not shown either.
  if (mode == TWO_HANDED) {
    if (!equipment->set_ranged_slot(type, level, count, owner_value, owner_reference, owner_extra)) return;
  } else {
    equipment->set_hand_slot(mode, hand, type, level, count, owner_value, owner_reference, owner_extra);
  }
  if (mode == equipment->hand_mode && !ladder_item && is_hand(hand)) show_in_hand(*this, type, hand);
}

void Unit::select_weapon_set(int16_t mode) {
  if (!equipment || mode == equipment->hand_mode) return;
  set_hand_item(0, 0, false, nullptr);
  set_hand_item(0, 0, true, nullptr);
  equipment->set_hand_mode(mode);
  for (int16_t hand = 0; hand < 2; ++hand)
    if (const ItemEntry* e = equipment->hand_item(hand)) show_in_hand(*this, e->type, hand);
}

// ---- inventory -----------------------------------------------------------------------------------

int32_t Unit::inventory_class_quantity(int32_t item_class) const {
  return equipment ? equipment->count_of_class(item_class) : 0;
}

int32_t Unit::inventory_quantity(int16_t type) const {
  return equipment ? equipment->count_item(type) : 0;
}

int32_t Unit::remove_from_inventory(int16_t type, int32_t count) {
  if (!equipment) return 0;
  const int32_t before = equipment->count_item(type);
  equipment->remove_item(type, recno, count);
  return before - equipment->count_item(type);
}

// ---- damage --------------------------------------------------------------------------------------

namespace {

// The blows and shots of a unit hostile to the player's hero follow the difficulty.
float difficulty_scale(const Unit& u) {
  const int32_t hero = units_imports.controlled_unit();
  if (hero <= 0 || hero == u.recno || !u.is_hostile_to(static_cast<int16_t>(hero))) return 1.0f;
  return difficulty_damage_factor();
}

}  // namespace

float Unit::weapon_damage() const {
  AnimGroup* group = anim_group ? anim_group : own_anim_group;
  const AnimGroupEntry* record = group && anim_entry ? (*group)[anim_entry] : nullptr;
  const float d = record ? float(record->damage) : 0.0f;
  float w = 0.0f;
  if (equipment)
    w = (entry_damage(equipment->hand_item(0)) + entry_damage(equipment->hand_item(1))) *
        percent(equipment->stat_bonus(UnitEquipment::WEAPON_DAMAGE, recno));
  float result =
      (float(strength()) * float(unit_constants::str_dam) + (w - float(unit_constants::wp_damg) + 100.0f)) *
      d / 100.0f;
  if (equipment) result *= percent(equipment->stat_bonus(UnitEquipment::WEAPON_DAMAGE_MULTIPLIER, recno));
  return result * difficulty_scale(*this);
}

float Unit::ranged_weapon_damage() const {
  float a = 0.0f;
  const bool has_ammo = equipment && equipment->ammo_item();
  if (equipment)
    a = (entry_damage(equipment->ranged_item()) + entry_damage(equipment->ammo_item())) *
        percent(equipment->stat_bonus(UnitEquipment::WEAPON_DAMAGE, recno));
  // With ammunition the weapon's and the ammunition's damage are averaged.
  float result =
      (float(dexterity()) * float(unit_constants::dex_dam) + 100.0f) * a / (has_ammo ? 200.0f : 100.0f);
  if (equipment) result *= percent(equipment->stat_bonus(UnitEquipment::WEAPON_DAMAGE_MULTIPLIER, recno));
  return result * difficulty_scale(*this);
}

float Unit::attack_damage_factor() const {
  // The letters of the chain so far; a count outside 0..6 (a locked chain, a damaged file) reads
  // none or all six.
  char letters[LETTER_COUNT + 1] = {};
  const int n = std::clamp<int>(combo_count, 0, LETTER_COUNT);
  for (int i = 0; i < n; ++i) letters[i] = static_cast<char>(combo_letters[i]);
  // No letter (a computer unit's blow) counts as any letter other than 'A'.
  const bool last_is_a = n > 0 && letters[n - 1] == 'A';
  const int32_t ab_bonus = last_is_a ? UnitEquipment::A_ATTACK_DAMAGE : UnitEquipment::B_ATTACK_DAMAGE;
  float factor = 1.0f;
  int32_t bonus = 0;
  switch (action) {
    case act::ATTACK:
      factor = upgrade_factor(upgrade_value(UPGRADE_NEW_COMBO, letters));
      bonus = ab_bonus;
      break;
    case act::JATTBI:
    case act::JATTBD:
    case act::JATTACKB:
      factor = upgrade_factor(upgrade_value(UPGRADE_JUMP_ATTACK_B, nullptr));
      bonus = UnitEquipment::JUMP_ATTACK_B_DAMAGE;
      break;
    case act::DOWNATK:
      factor = upgrade_factor(upgrade_value(UPGRADE_DOWN_ATTACK, nullptr));
      bonus = UnitEquipment::DOWN_ATTACK_DAMAGE;
      break;
    case act::RUSH:
      factor = upgrade_factor(upgrade_value(UPGRADE_RUSH_ATTACK, nullptr));
      bonus = UnitEquipment::RUSH_ATTACK_DAMAGE;
      break;
    case act::H_ATTACK:
      factor =
          upgrade_factor(upgrade_value(last_is_a ? UPGRADE_HORSE_ATTACK_A : UPGRADE_HORSE_ATTACK_B, letters));
      bonus = ab_bonus;
      break;
    case act::ENGATK:
    case act::ENGATK2:
    case act::ENGATK3:
    case act::ENGATK4:
      factor = upgrade_factor(upgrade_value(UPGRADE_ENERGY_ATTACK, nullptr));
      break;
    default:
      return 1.0f;
  }
  if (bonus && equipment) factor *= percent(equipment->stat_bonus(bonus, recno));
  return factor;
}

float Unit::ranged_attack_factor() const {
  return upgrade_factor(upgrade_value(UPGRADE_RANGE_ATTACK, nullptr));
}

float Unit::melee_damage_taken_factor() const {
  if (!equipment) return 1.0f;
  return float(100 - int64_t{equipment->stat_bonus(UnitEquipment::REDUCE_MELEE_DAMAGE_SUSTAINED, recno)}) *
         float(100 - int64_t{equipment->stat_bonus(UnitEquipment::DAMAGE_SUSTAINED, recno)}) * 0.0001f;
}

float Unit::missile_damage_taken_factor() const {
  if (!equipment) return 1.0f;
  return float(100 - int64_t{equipment->stat_bonus(UnitEquipment::DAMAGE_SUSTAINED, recno)}) * 0.01f;
}
