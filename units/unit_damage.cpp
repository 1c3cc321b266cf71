// How many hit points a landed blow, shot, explosion or throw takes. Every kind shares one shape: an
// attack value A against the defender's defence D' gives A / 2 + max(0, (A - D') / 2), so a hit
// always takes half its attack value. Around it sit the instant kill of fatal items, the critical and
// chain multipliers of the player's hero, the falloff of shots with distance, the armour and siege
// factors, the side factors of the player's nation and the troop leader's bonus.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/misc.h"
#include "game/trigger_system.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "media/sound_man.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace uc = unit_constants;

namespace {

// The scenario whose own rule weakens the sides other than the player's.
constexpr int32_t SIDE_RULE_SCENARIO = 8;
// The armour value that explosions and stones hit harder.
constexpr int16_t EXPLOSIVE_ARMOUR = 3;

Unit* live_unit(int32_t recno) {
  return recno > 0 ? unit_array[recno] : nullptr;
}

// The defence D' the defender meets with the part p (percent) of its defence ignored. The ratio
// DEF_RAT is a percentage: with 100 a front blow meets the whole defence and one from behind (p 40)
// six tenths of it.
float defence_term(const Unit& defender, int32_t p) {
  const float d = float(defender.defense());
  const int32_t armour = int32_t(int64_t{defender.armour} * uc::amr_def);
  const float base = d * float(100 - p) / 100.0f * float(uc::def_rat) / 100.0f + float(armour);
  return float(defender.morale + 100 - uc::mor_nor) * base / 100.0f;
}

float against_defence(float attack, float defence) {
  return attack / 2.0f + std::max(0.0f, (attack - defence) / 2.0f);
}

// The side factors, reckoned only while the player drives a unit; the player's nation is its nation.
float side_factors(float damage, int16_t attacker_nation, int16_t defender_nation) {
  const Unit* player = live_unit(units_imports.controlled_unit());
  if (!player) return damage;
  const int16_t own = player->nation_recno;
  if (units_imports.scenario_number() == SIDE_RULE_SCENARIO) {
    if (attacker_nation != own) damage = damage * float(uc::f_attack) / 250.0f;
    if (defender_nation != own) damage = damage * float(uc::f_defend) / 100.0f;
  }
  if (attacker_nation == own) damage = damage * float(uc::f_attack) / 100.0f;
  if (defender_nation == own) damage = damage * float(uc::f_defend) / 100.0f;
  return damage;
}

// A troop leader's base leadership, up to 100, adds that many percent to its members' damage.
float leader_bonus(float damage, Unit& attacker) {
  const Unit* leader = attacker.get_leader();
  if (!leader || leader == &attacker) return damage;
  const int32_t lead = std::min<int32_t>(leader->leadership_base, 100);
  return damage * float(100 + lead) / 100.0f;
}

// The hit points left after the damage, truncated toward zero. Reckoned in double and held to the
// range of the field, so that no damage value can overflow the conversion; a damage that is not a
// number changes nothing.
int32_t points_after(int32_t points, float damage) {
  if (std::isnan(damage)) return points;
  const double left = std::trunc(double(points) - double(damage));
  return int32_t(std::clamp(left, double(INT32_MIN), double(INT32_MAX)));
}

bool is_player(const Unit& u) {
  return u.recno != 0 && u.recno == units_imports.controlled_unit();
}

}  // namespace

float Unit::apply_melee_damage(int32_t attacker_recno, int32_t p) {
  Unit* attacker = live_unit(attacker_recno);
  if (!attacker) return 0.0f;
  const bool by_player = is_player(*attacker);
  float damage;
  const bool fatal =
      attacker->equipment &&
      misc.random(100) < attacker->equipment->stat_bonus(UnitEquipment::FATAL_KILL, attacker->recno);
  if (fatal) {
    damage = float(hit_point);
  } else {
    const float attack = attacker->attack_damage_factor() *
                         (float(attacker->morale + 100 - uc::mor_nor) / 100.0f) * attacker->weapon_damage();
    damage = against_defence(attack, defence_term(*this, p)) * melee_damage_taken_factor();
    if (by_player) {
      if (attacker->critical_ready) damage *= 2.0f;
      damage *= float(units_imports.chain_count());
    }
  }
  damage = leader_bonus(side_factors(damage, attacker->nation_recno, nation_recno), *attacker);
  // A fatal blow kills whatever the factors make of the damage it reports.
  set_hit_point(fatal ? 0 : points_after(hit_point, damage));

  if (by_player && attacker->critical_ready) {
    attacker->critical_count_a = int16_t(std::min<int32_t>(attacker->critical_count_a + 1, INT16_MAX));
    if (hit_point == 0 && extra_lives == 0) {
      sound_man.play_sound("CRITKILL");
      units_imports.start_kill_banner();
      attacker->critical_count_b = int16_t(std::min<int32_t>(attacker->critical_count_b + 1, INT16_MAX));
    }
  }
  return damage;
}

float Unit::apply_missile_damage(int32_t attacker_recno, int32_t type, int32_t p) {
  Unit* attacker = live_unit(attacker_recno);
  if (!attacker) return 0.0f;
  const float attack = attacker->ranged_attack_factor() * (float(attacker->morale + 100 - uc::mor_nor) *
                                                           attacker->ranged_weapon_damage() / 100.0f);
  float damage = against_defence(attack, defence_term(*this, p)) * missile_damage_taken_factor();

  const UnitType* own_type = unit_res[unit_type];
  if (!own_type || own_type->unit_class != UNIT_SIEGE_WEAPON) {
    const double dx = double(position.x) - attacker->position.x,
                 dy = double(position.y) - attacker->position.y,
                 dz = double(position.z) - attacker->position.z;
    const int64_t distance = int64_t(std::sqrt(dx * dx + dy * dy + dz * dz));
    if (distance >= uc::fall_e) {
      damage *= uc::dist_p;
    } else if (distance > uc::fall_s) {
      // The ramp ends at 1 - DIST_P just below FALL_E, while the far band keeps DIST_P itself.
      damage *= 1.0f - float(distance - uc::fall_s) * uc::dist_p / float(uc::fall_e - uc::fall_s);
    }
  }
  const auto kind = uint32_t(type);
  if (armour == EXPLOSIVE_ARMOUR &&
      (kind == TriggerSystem::STONE_ATTACK || kind == TriggerSystem::EXPLOSIVE_ARROW_ATTACK))
    damage *= uc::amrexdef;
  if (kind == TriggerSystem::STONE_ATTACK) damage *= uc::sie_udam;

  damage = leader_bonus(side_factors(damage, attacker->nation_recno, nation_recno), *attacker);
  set_hit_point(points_after(hit_point, damage));
  return damage;
}

float Unit::apply_explosion_damage(int32_t item_recno, int32_t p) {
  const Item* item = item_recno > 0 && item_recno <= item_array.size() && !item_array.is_deleted(item_recno)
                         ? item_array[item_recno]
                         : nullptr;
  if (!item) return 0.0f;
  float damage = against_defence(float(item->damage), defence_term(*this, p)) * missile_damage_taken_factor();
  damage = side_factors(damage, item->nation, nation_recno);
  set_hit_point(points_after(hit_point, damage));
  return damage;
}

void Unit::apply_throw_damage(int32_t thrower_recno) {
  Unit* thrower = live_unit(thrower_recno);
  if (!thrower) return;
  const AnimGroupEntry* record = thrower->anim_group ? (*thrower->anim_group)[thrower->anim_entry] : nullptr;
  const float column = record ? float(record->damage) : 0.0f;
  // No defence meets a throw: the shape with D' = 0 is the attack value itself.
  const float damage = float(thrower->strength() + 100) * column / 100.0f;
  set_hit_point(points_after(hit_point, damage));
}
