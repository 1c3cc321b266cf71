// The numbers derived from a unit's stored values: attribute steps, learned upgrades, invincibility,
// troop morale, attacks, and accuracy, blocking and aim error with the difficulty's factors.
#include <algorithm>
#include <cstdint>

#include "foundation/misc.h"
#include "game/config.h"
#include "game/game_settings.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "units/upgrade_res.h"

namespace {

// The factor of the options' difficulty; none for a difficulty outside the four.
float difficulty_factor(const float (&factors)[DIFFICULTY_COUNT]) {
  return config.difficulty < DIFFICULTY_COUNT ? factors[config.difficulty] : 1.0f;
}

// Clamping has to come before the cast, because converting a float outside the 16-bit range to
// int16_t is undefined. The cast drops the fraction, so 37.5 becomes 37 and -37.5 becomes -37.
int16_t truncated(float v) {
  return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

}  // namespace

// Only the skill step reads `entry`. Every path answers 1, so the result doesn't tell whether a
// value changed.
int32_t Unit::change_attribute(uint32_t type, bool lower, int32_t entry) {
  using namespace unit_constants;
  const int32_t sign = lower ? -1 : 1;
  switch (type) {
    case UPGRADE_STRENGTH:
      strength_base = int16_t(strength_base + sign * str_per);
      set_max_hit_point_base(max_hit_point_base + sign * str_per * str_hp);
      break;
    case UPGRADE_DEXTERITY:
      dexterity_base = int16_t(dexterity_base + sign * dex_per);
      break;
    case UPGRADE_DEFENSE:
      defense_base = int16_t(defense_base + sign * def_per);
      set_max_hit_point_base(max_hit_point_base + sign * def_per * def_hp);
      break;
    case UPGRADE_LEADERSHIP:
      leadership_base = int16_t(leadership_base + sign * lds_per);
      break;
    case UPGRADE_HIT_POINT:
      set_max_hit_point_base(max_hit_point_base + sign * hp_per);
      break;
    case UPGRADE_ENERGY_POINT:
      set_max_energy_point_base(max_energy_point_base + sign * ep_per);
      break;
    case 8:
      // A skill step: one more use of the learned entry, paid with a skill point.
      if (UnitUpgradeEntry* e = upgrades[entry]) ++e->value;
      --skill_points;
      // Leaving here skips the charge at the end, so a skill step costs no attribute point.
      return 1;
    default:
      return 1;
  }
  // With 5 points left, raising an attribute leaves 4 and lowering it gives 6. A type without a
  // case returned earlier and costs nothing.
  attribute_points = int16_t(attribute_points - sign);
  return 1;
}

// A rise is added to the current hit points too, so the damage taken stays the same: a base going
// from 100 to 120 turns 70 hit points into 90. A fall takes nothing away beyond capping at the
// maximum. The new base is stored before max_hit_point() is asked.
void Unit::set_max_hit_point_base(int32_t value) {
  const int32_t rise = value - max_hit_point_base;
  max_hit_point_base = value;
  if (rise > 0)
    hit_point += rise;
  else
    hit_point = std::min(hit_point, max_hit_point());
}

// Follows the rule of the hit points: a rise is added to the current energy, a fall only caps it.
void Unit::set_max_energy_point_base(int32_t value) {
  const int32_t rise = value - max_energy_point_base;
  max_energy_point_base = value;
  if (rise > 0)
    energy_point += rise;
  else
    energy_point = std::min(energy_point, max_energy_point());
}

// Learned entries: the upgrade, its target level (`level`), the level learned (`applied`) and its
// uses (`value`).

void Unit::learn_level_upgrades(int32_t at_level) {
  const UnitType* t = unit_res[unit_type];
  // A type's list number comes from its table; one the upgrade table lacks gives nothing to learn.
  if (!t || t->upgrade_list < 1 || t->upgrade_list > upgrade_res.list_count()) return;
  // The level must match exactly, so a unit going from level 3 to 5 needs a call for 4 as well as
  // one for 5.
  for (const UnitUpgradeListEntryRes& e : upgrade_res.get_unit_upgrade_list_res(t->upgrade_list)->entries)
    if (e.level == at_level) upgrades.add(e.upgrade);
}

bool Unit::has_combo(const char* code) const {
  if (!code) return false;
  // The extra zeroed byte keeps the copy terminated. A longer code is cut to CODE_MAX characters
  // before it is compared.
  char wanted[Upgrade::CODE_MAX + 1] = {};
  for (int i = 0; i < Upgrade::CODE_MAX && code[i]; ++i) wanted[i] = code[i];
  for (int32_t i = upgrades.count(); i >= 1; --i) {
    const UnitUpgradeEntry* e = upgrades[i];
    if (!e || !e->fully_applied() || e->upgrade < 1 || e->upgrade > upgrade_res.count()) continue;
    const Upgrade* u = upgrade_res.get(e->upgrade);
    if (u && u->type == UPGRADE_NEW_COMBO && Misc::equal_nocase(u->code, wanted)) return true;
  }
  return false;
}

// One learned level is enough here, while has_combo and upgrade_value want the entry fully
// applied.
bool Unit::has_upgrade_type(int32_t type) const {
  for (int32_t i = upgrades.count(); i >= 1; --i) {
    const UnitUpgradeEntry* e = upgrades[i];
    if (!e || e->applied <= 0 || e->upgrade < 1 || e->upgrade > upgrade_res.count()) continue;
    if (upgrade_res.get(e->upgrade)->type == type) return true;
  }
  return false;
}

// Values are not summed: the matching entry with the highest index decides. A null `text` accepts
// any code, and 0 can mean either no match or a match whose value is 0.
int32_t Unit::upgrade_value(int32_t type, const char* text) const {
  for (int32_t i = upgrades.count(); i >= 1; --i) {
    const UnitUpgradeEntry* e = upgrades[i];
    if (!e || !e->fully_applied() || e->upgrade < 1 || e->upgrade > upgrade_res.count()) continue;
    const Upgrade* u = upgrade_res.get(e->upgrade);
    if (u->type == type && (!text || Misc::equal_nocase(u->code, text))) return e->value;
  }
  return 0;
}

int32_t Unit::energy_attack_level() const {
  for (int32_t i = upgrades.count(); i >= 1; --i) {
    const UnitUpgradeEntry* e = upgrades[i];
    if (!e || e->upgrade < 1 || e->upgrade > upgrade_res.count()) continue;
    if (upgrade_res.get(e->upgrade)->type == UPGRADE_ENERGY_ATTACK) return e->applied;
  }
  return 0;
}

// Every slot whose role shares a bit with the mask must be manned. With roles 1, 2 and 2, mask 2
// checks the last two slots. A mask that fits no slot answers false.
bool Unit::crew_complete(uint8_t mask) const {
  const UnitType* t = unit_res[unit_type];
  if (!has_crew || !t) return false;
  bool matched = false;
  for (int32_t slot = t->crew_slot_count() - 1; slot >= 0; --slot) {
    if ((t->crew[size_t(slot)].role & mask) == 0) continue;
    matched = true;
    // The crew list may be shorter than the type's slots; a slot past its end counts as empty.
    if (size_t(slot) >= crew.size() || crew[size_t(slot)] <= 0) return false;
  }
  return matched;
}

void Unit::set_invincible(int32_t on) {
  // Without this return, a repeated switch-on would save the 1 set below over the unit's real
  // extra lives.
  if (invincible == on) return;
  invincible = on;
  if (on) {
    saved_extra_lives = extra_lives;
    extra_lives = 1;
  } else {
    extra_lives = saved_extra_lives;
  }
  // Both switching on and switching off refill the unit.
  set_hit_point(max_hit_point());
  set_energy_point(max_energy_point());
}

// A member passes the question to its leader, who has a troop and so averages directly. Morale of
// 60, 50 and 41 gives 151 / 3 = 50.
int32_t Unit::troop_morale() const {
  if (team_id == 0) return morale;
  if (!troop) {
    const Unit* leader = leader_recno ? unit_array[leader_recno] : nullptr;
    // A member whose leader is gone keeps its own morale.
    return leader && leader->troop ? leader->troop_morale() : morale;
  }
  // The count starts with this unit, so the division never meets zero; members whose record is
  // empty add to neither number.
  int64_t sum = morale;
  int32_t count = 1;
  for (const int32_t member : troop->members) {
    if (const Unit* u = unit_array[member]) {
      sum += u->morale;
      ++count;
    }
  }
  return static_cast<int32_t>(sum / count);
}

bool Unit::is_attack_action() const {
  switch (action) {
    case 8:
    case 25:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 70:
    case 73:
    case 83:
      return true;
    default:
      return false;
  }
}

int16_t Unit::base_accuracy() const {
  const UnitType* t = unit_res[unit_type];
  if (!t) return 50;
  // Rank is tested before class, so an archer type of general rank gets 90, not 30.
  if (t->rank == RANK_GENERAL || t->rank == RANK_KING) return 90;
  return t->unit_class == UNIT_ARCHER || t->unit_class == UNIT_CROSSBOW_MAN ? 30 : 50;
}

// The product is held only to the 16-bit range, so it may pass 100: 80 with a factor of 1.5 gives
// 120.
int16_t Unit::current_accuracy() const {
  return truncated(float(accuracy) * difficulty_factor(accuracy_factor));
}

int16_t Unit::block_chance() const {
  return truncated(float(unit_constants::blockper) * difficulty_factor(block_factor));
}

int16_t Unit::random_aim_error() const {
  const UnitType* t = unit_res[unit_type];
  // A unit without a record number has recno 0, which must not match the 0 that stands for no
  // controlled unit.
  if (recno && recno == units_imports.controlled_unit()) return 0;
  if (t && t->unit_class == UNIT_SIEGE_WEAPON) return 0;
  int32_t e = misc.random(unit_constants::arr_accu);
  if (misc.random(2)) e = -e;
  return static_cast<int16_t>(e);
}

void Unit::reset_combo() {
  std::fill(combo_letters, combo_letters + LETTER_COUNT, uint8_t{0});
  // A count of -1 survives the reset; any other value returns to 0.
  if (combo_count != -1) combo_count = 0;
  combo_step = 0;
}

// Measures afresh and leaves the stored update_tier, which the scheduler's passes read, untouched.
int32_t Unit::compute_update_tier() const {
  return UnitArray::tier_of(UnitArray::tier_origin(), *this);
}
