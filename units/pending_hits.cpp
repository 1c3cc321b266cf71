// Temporary definitions of what the hit handling calls before the equipment, consumables and death
// work lands: the weapon damage and factors of the equipment, the potion check and death. Each does
// what its own work does for a unit the hit handling meets in its tests; the full versions replace
// them.
#include <cstdint>
#include <string>

#include "data/item_res.h"
#include "game/game_settings.h"
#include "items/item_entry.h"
#include "items/unit_equipment.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_constants.h"
#include "units/units_imports.h"
#include "units/upgrade_res.h"

namespace uc = unit_constants;
using namespace act;

namespace {

// An empty hand or an item without a type record counts as 0, so callers can add two entries
// without testing them.
float entry_damage(const ItemEntry* e) {
  const ItemInfo* type = e ? item_res[e->type] : nullptr;
  return type ? float(type->value_at_level(e->level)) : 0.0f;
}

float bonus_factor(const Unit& u, int32_t code) {
  // The bonus is a percentage on top of 100: 25 gives a factor of 1.25, and a unit without
  // equipment gets 1.
  return u.equipment ? float(u.equipment->stat_bonus(code, u.recno) + 100) * 0.01f : 1.0f;
}

float difficulty_factor(const Unit& u) {
  const int32_t player = units_imports.controlled_unit();
  // Scales the damage of units hostile to the controlled one. Other units, and all units while
  // none is controlled, keep a factor of 1.
  return player && u.is_hostile_to(int16_t(player)) ? difficulty_damage_factor() : 1.0f;
}

float upgrade_factor(const Unit& u, int32_t type, const char* name) {
  // An upgrade value of 1 is neutral (11 / 11), 12 doubles the damage, and 0 gives about 0.91.
  return float(u.upgrade_value(type, name) + 10) / 11.0f;
}

}  // namespace

float Unit::weapon_damage() const {
  const AnimGroupEntry* record = anim_group ? (*anim_group)[anim_entry] : nullptr;
  // Without an animation entry this is 0, and since it multiplies the whole sum the blow does no
  // damage.
  const float d = record ? float(record->damage) : 0.0f;
  float w = 0.0f;
  if (equipment)
    w = (entry_damage(equipment->hand_item(0)) + entry_damage(equipment->hand_item(1))) *
        bonus_factor(*this, UnitEquipment::WEAPON_DAMAGE);
  // For example, strength 50 with str_dam 2, weapon damage 40 with wp_damg 10 and an entry damage
  // of 80 give (100 + 30 + 100) * 80 / 100 = 184.
  float result = (float(strength()) * float(uc::str_dam) + (w - float(uc::wp_damg) + 100.0f)) * d / 100.0f;
  result *= bonus_factor(*this, UnitEquipment::WEAPON_DAMAGE_MULTIPLIER);
  return result * difficulty_factor(*this);
}

float Unit::ranged_weapon_damage() const {
  float a = 0.0f;
  if (equipment)
    a = (entry_damage(equipment->ranged_item()) + entry_damage(equipment->ammo_item())) *
        bonus_factor(*this, UnitEquipment::WEAPON_DAMAGE);
  const bool ammo = equipment && equipment->ammo_item();
  // The larger divisor averages weapon and ammunition: at dexterity 0, a weapon of 30 with
  // ammunition of 10 gives 100 * 40 / 200 = 20, and the weapon alone gives 30. Without equipment
  // the result is 0.
  float result = (float(dexterity()) * float(uc::dex_dam) + 100.0f) * a / (ammo ? 200.0f : 100.0f);
  result *= bonus_factor(*this, UnitEquipment::WEAPON_DAMAGE_MULTIPLIER);
  return result * difficulty_factor(*this);
}

float Unit::attack_damage_factor() const {
  // A count outside 1 to LETTER_COUNT gives an empty string, which is treated as not light, so the
  // B bonuses apply.
  const std::string letters(reinterpret_cast<const char*>(combo_letters),
                            size_t(combo_count > 0 && combo_count <= LETTER_COUNT ? combo_count : 0));
  const bool light = !letters.empty() && letters.back() == 'A';
  switch (action) {
    case ATTACK:
      // The upgrade is looked up by the whole letter string, the equipment bonus by its last
      // letter alone: "AAB" takes the upgrade of "AAB" and the B bonus.
      return upgrade_factor(*this, UPGRADE_NEW_COMBO, letters.c_str()) *
             bonus_factor(*this, light ? UnitEquipment::A_ATTACK_DAMAGE : UnitEquipment::B_ATTACK_DAMAGE);
    case JATTBI:
    case JATTBD:
    case JATTACKB:
      return upgrade_factor(*this, UPGRADE_JUMP_ATTACK_B, nullptr) *
             bonus_factor(*this, UnitEquipment::JUMP_ATTACK_B_DAMAGE);
    case DOWNATK:
      return upgrade_factor(*this, UPGRADE_DOWN_ATTACK, nullptr) *
             bonus_factor(*this, UnitEquipment::DOWN_ATTACK_DAMAGE);
    case RUSH:
      return upgrade_factor(*this, UPGRADE_RUSH_ATTACK, nullptr) *
             bonus_factor(*this, UnitEquipment::RUSH_ATTACK_DAMAGE);
    case H_ATTACK:
      return upgrade_factor(*this, light ? UPGRADE_HORSE_ATTACK_A : UPGRADE_HORSE_ATTACK_B, letters.c_str()) *
             bonus_factor(*this, light ? UnitEquipment::A_ATTACK_DAMAGE : UnitEquipment::B_ATTACK_DAMAGE);
    case ENGATK:
    case ENGATK2:
    case ENGATK3:
    case ENGATK4:
      // Energy attacks take their upgrade but no equipment bonus.
      return upgrade_factor(*this, UPGRADE_ENERGY_ATTACK, nullptr);
    default:
      return 1.0f;
  }
}

float Unit::ranged_attack_factor() const {
  return upgrade_factor(*this, UPGRADE_RANGE_ATTACK, nullptr);
}

float Unit::melee_damage_taken_factor() const {
  if (!equipment) return 1.0f;
  // The two reductions multiply instead of adding up: 20 and 10 percent give 80 * 90 * 0.0001 =
  // 0.72, not 0.70.
  return float(100 - equipment->stat_bonus(UnitEquipment::REDUCE_MELEE_DAMAGE_SUSTAINED, recno)) *
         float(100 - equipment->stat_bonus(UnitEquipment::DAMAGE_SUSTAINED, recno)) * 0.0001f;
}

float Unit::missile_damage_taken_factor() const {
  if (!equipment) return 1.0f;
  // Just the general reduction counts against missiles; the melee one is left out.
  return float(100 - equipment->stat_bonus(UnitEquipment::DAMAGE_SUSTAINED, recno)) * 0.01f;
}

// A unit that carries nothing has nothing to drink.
bool Unit::auto_use_potion(bool) {
  return false;
}

void Unit::on_killed(int32_t) {
  die();
}

// The dying unit plays DIE.
void Unit::die() {
  // A unit in the THROWN action keeps it and does not switch to DIE here.
  if (action != THROWN) set_action(DIE, 0, 0);
}
