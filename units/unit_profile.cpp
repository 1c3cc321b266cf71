// A hero's state as a player profile carries it from one scenario to the next.
#include <cstring>

#include "foundation/byte_io.h"
#include "game/stored_unit.h"
#include "items/unit_equipment.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/upgrade_res.h"

namespace img = unit_image;

// Fills the record that take_profile_state reads back: the whole image, the equipment when the
// unit has any, a copy of the ability bytes, and one fixed-size record per upgrade. Reading back
// takes the abilities from the image, not from the attributes copy.
void Unit::store_profile_state(StoredUnit& to) const {
  to.image.clear();
  write_image(to.image);
  // The image's presence word says whether the equipment follows.
  to.equipment.reset();
  if (equipment) {
    to.equipment = std::make_unique<StoredEquipment>();
    equipment->to_stored(*to.equipment);
  }
  // This slices bytes out of the finished image, so it has to come after write_image.
  to.attributes.assign(to.image.begin() + img::ABILITIES.at,
                       to.image.begin() + img::ABILITIES.at + img::ABILITIES.size);
  to.upgrades.assign(size_t(upgrades.count()) * StoredUnit::UPGRADE_SIZE, 0);
  // The upgrade list counts from 1 and the bytes from 0, so upgrade 1 lands at offset 0 and
  // upgrade 3 at twice UPGRADE_SIZE.
  for (int32_t i = 1; i <= upgrades.count(); ++i) {
    const UnitUpgradeEntry& e = *upgrades[i];
    uint8_t* p = &to.upgrades[size_t(i - 1) * StoredUnit::UPGRADE_SIZE];
    const int16_t words[4] = {e.upgrade, e.level, e.applied, e.value};
    // The cast keeps the bit pattern, so a negative value comes back unchanged through get_i16.
    for (int k = 0; k < 4; ++k) bytes::put_u16(p + 2 * k, uint16_t(words[k]));
  }
  to.has_upgrades = upgrades.count() > 0;
}

// Every check that can refuse the record stands before the first assignment to the unit, so an
// answer of false leaves the unit as it was. A new check belongs above the line that sets the
// name.
bool Unit::take_profile_state(const StoredUnit& from) {
  if (from.image.size() != StoredUnit::IMAGE_SIZE || from.upgrades.size() % StoredUnit::UPGRADE_SIZE != 0)
    return false;
  const img::View f = from.fields();
  // The rank indexes tables; a damaged file's rank is not taken.
  const int32_t stored_rank = f.i32(img::RANK);
  if (stored_rank < 0 || stored_rank > 5) return false;
  // The carried items, taken whole or not at all.
  std::unique_ptr<UnitEquipment> items;
  // Built in a temporary, so a failed from_stored discards only that and the unit keeps what it
  // carries.
  if (from.equipment) {
    items = std::make_unique<UnitEquipment>();
    if (!items->from_stored(*from.equipment, nullptr)) return false;
  }
  name = f.text(img::NAME);
  extra_text = f.text(img::EXTRA_TEXT);
  rank = stored_rank;
  unit_value = f.i16(img::UNIT_VALUE);
  race = f.i16(img::RACE);
  // The block from the extra lives to the attack behaviour.
  initial_extra_lives = f.i32(img::INITIAL_EXTRA_LIVES);
  extra_lives = f.i32(img::EXTRA_LIVES);
  level = f.i16(img::LEVEL);
  experience = f.i32(img::EXPERIENCE);
  skill_points = f.i16(img::SKILL_POINTS);
  attribute_points = f.i16(img::ATTRIBUTE_POINTS);
  level_extra = f.i16(img::LEVEL_EXTRA);
  level_up_shown = f.u8(img::LEVEL_UP_SHOWN);
  level_up_time = f.u32(img::LEVEL_UP_TIME);
  hit_point = f.i32(img::HIT_POINT);
  critical_mark = f.i32(img::CRITICAL_MARK);
  max_hit_point_base = f.i32(img::MAX_HIT_POINT_BASE);
  unit_param_5 = f.i32(img::UNIT_PARAM_5);
  energy_point = f.i32(img::ENERGY_POINT);
  max_energy_point_base = f.i32(img::MAX_ENERGY_POINT_BASE);
  unit_param_6 = f.i32(img::UNIT_PARAM_6);
  ep_regen_time = f.u32(img::EP_REGEN_TIME);
  strength_base = f.i16(img::STRENGTH_BASE);
  dexterity_base = f.i16(img::DEXTERITY_BASE);
  defense_base = f.i16(img::DEFENSE_BASE);
  leadership_base = f.i16(img::LEADERSHIP_BASE);
  armour = f.i16(img::ARMOUR);
  armour_item = f.i16(img::ARMOUR_ITEM);
  unit_param_1 = f.i16(img::UNIT_PARAM_1);
  morale = f.i16(img::MORALE);
  unit_param_3 = f.i16(img::UNIT_PARAM_3);
  unit_mode = f.i32(img::UNIT_MODE);
  attack_behaviour = f.i32(img::ATTACK_BEHAVIOUR);
  for (int i = 0; i < ABILITY_COUNT; ++i) abilities[i] = f.i32(img::ABILITIES, uint32_t(i));
  // A record without equipment leaves the unit's present equipment in place.
  if (items) equipment = std::move(items);
  // Emptied first, so the stored upgrades replace the old ones instead of joining them.
  upgrades.free();
  for (size_t at = 0; at + StoredUnit::UPGRADE_SIZE <= from.upgrades.size(); at += StoredUnit::UPGRADE_SIZE) {
    const uint8_t* p = &from.upgrades[at];
    // Same word order as in store_profile_state: upgrade, level, applied, value at bytes 0, 2, 4
    // and 6.
    upgrades.append({bytes::get_i16(p), bytes::get_i16(p + 2), bytes::get_i16(p + 4), bytes::get_i16(p + 6)});
  }
  return true;
}
