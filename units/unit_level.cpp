// Experience and levels: sharing experience with the troop, rising through the LEVEL table, and
// paying for learned upgrades with the points each level grants.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "data/level_res.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "foundation/text_interf.h"
#include "game/scenario.h"
#include "media/sound_man.h"
#include "models/actor.h"
#include "units/animation_particle_effect_array.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "units/upgrade_res.h"
#include "world/particle_emitter_res.h"

namespace {

// Turns gained experience into levels, points and stat values. gain_experience adds the amount,
// passes a share to others and calls level_up, which climbs the table rows and pulls the troop's
// members up through set_level. set_level works from the other end: it grants the experience the
// wanted level needs, then has apply_learned_upgrades spend the points. Attribute points and skill
// points are separate pools, and apply_upgrade takes each step's cost from the one its type
// belongs to.
constexpr int32_t COMMAND_MODE = 4;
constexpr int32_t COMBO_USES_MAX = 10;
constexpr uint32_t LEVEL_FLASH_MS = 5000;

// Clamping comes before the cast because converting a double outside the int32 range is undefined.
// The fraction is dropped toward zero.
int32_t truncated(double v) {
  return static_cast<int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// Sums stop at the 16-bit limits instead of wrapping: 32767 plus 1 stays 32767.
int16_t short_sum(int32_t a, int32_t b) {
  return static_cast<int16_t>(std::clamp(a + b, -32768, 32767));
}

// The recno test keeps a unit numbered 0 from matching when no unit is controlled.
bool is_controlled(const Unit& u) {
  return u.recno != 0 && units_imports.controlled_unit() == u.recno;
}

// An upgrade record the list names, null for a number the table does not hold.
const Upgrade* upgrade_of(const UnitUpgradeEntry& e) {
  return e.upgrade >= 1 && e.upgrade <= upgrade_res.count() ? upgrade_res.get(e.upgrade) : nullptr;
}

// Decides which pool pays: skill points from type 8 up, attribute points below.
bool is_skill(const Upgrade& u) {
  return u.type >= 8;
}

// The points a step costs (a negative cost in a table costs nothing) and the value an upgrade
// gives: its code read as a number for the stat types (a combo's code names the combo).
int32_t cost_of(const Upgrade& u) {
  return std::max<int32_t>(u.cost, 0);
}

int32_t value_of(const Upgrade& u) {
  return std::atoi(u.code);
}

}  // namespace

// What others receive is not taken from this unit's own amount. They are called with share off, so
// a share is never shared again.
void Unit::gain_experience(int32_t amount, bool share, bool quiet) {
  using namespace unit_constants;
  if (units_imports.scenario_mode() == Scenario::TRAINING) return;
  if (const UnitType* t = unit_res[unit_type]; t && t->unit_class == UNIT_SIEGE_WEAPON) return;
  if (share) {
    if (troop) {
      // A troop without members has nobody to share with.
      const std::vector<int32_t> members = troop->members;
      if (!members.empty()) {
        // The divisor is the whole member list, dead members included, and the division drops the
        // remainder: a pool of 50 among 4 members gives 12 each.
        const int32_t each = truncated(double(amount) * mem_exp) / int32_t(members.size());
        for (int32_t m : members)
          if (Unit* u = unit_array[m]; u && !u->is_dead()) u->gain_experience(each, false, quiet);
      }
    } else if (leader_recno) {
      if (Unit* leader = unit_array[leader_recno]; leader && !leader->is_dead())
        leader->gain_experience(truncated(double(amount) * ld_exp), false, quiet);
    }
  }
  // Adding as doubles lets the sum pass the int32 range and be clamped there.
  experience = truncated(double(experience) + amount);
  const bool controlled = is_controlled(*this);
  if (controlled) {
    units_imports.add_experience_text(amount);
    if (units_imports.control_mode() != COMMAND_MODE) units_imports.add_command_points(amount);
  }
  level_up(quiet);
  if (controlled) sound_man.play_sound_at("EXPUP", position);
}

// Returns 1 if the unit rose, else 0. Experience is a running total that levels do not use up, and
// the row of the current level holds the total needed to leave it.
int32_t Unit::level_up(bool quiet) {
  if (is_dead()) return 0;
  const LevelRow* row = level_res.find(level);
  if (!row || !level_res.find(level + 1) || experience < row->experience) return 0;
  const uint32_t now = frame_clock.game_ms;
  const bool controlled = is_controlled(*this);
  // One gain can cross several levels. With thresholds of 100 for level 1, 250 for level 2 and 500
  // for level 3, a unit at level 1 with 300 ends at level 3. Upgrades and points come from the
  // level being left, so they are taken before the row moves on.
  while (row && experience >= row->experience) {
    learn_level_upgrades(level);
    level = short_sum(level, 1);
    if (controlled) units_imports.show_level_up();
    level_up_shown = 1;
    level_up_time = now;
    attribute_points = short_sum(attribute_points, row->attribute_points);
    skill_points = short_sum(skill_points, row->combo_points);
    row = level_res.find(level);
  }
  upgrade_time = now;

  // Another general of the player's nation with kills to his name is announced.
  if (const int32_t hero = units_imports.controlled_unit();
      hero && hero != recno && kill_count != 0 && rank == RANK_GENERAL) {
    const Unit* player = unit_array[hero];
    if (player && player->nation_recno == nation_recno) {
      const UnitType* t = unit_res[unit_type];
      units_imports.show_message(t && t->gender == 'F' ? text_interf.charmove_3(name.c_str(), level)
                                                       : text_interf.charmove_2(name.c_str(), level));
    }
  }

  // Refilled after the loop, so the maximums are those of the final level.
  hit_point = critical_mark = max_hit_point();
  energy_point = max_energy_point();

  // In this method quiet holds back only the flash; the messages and the sound do not depend on
  // it.
  if (!quiet && actor) {
    if (ParticleEmitter* flash = particle_emitter_res[particle_emitter_res.find("flash.txt", true)]) {
      const float none[3] = {0.0f, 0.0f, 0.0f};
      const float base[3] = {position.x, position.y, position.z};
      const int32_t n =
          animation_particle_effect_array.add(scene_sector, flash, none, base, 1, 0.0f, 0, LEVEL_FLASH_MS);
      if (AnimationParticleEffect* e = animation_particle_effect_array[n]) e->set_attachment(actor, nullptr);
    }
  }
  if (controlled) sound_man.play_sound_at("LEVELUP", position);

  if (troop) {
    // Works on a copy, since the nested calls can level up other members in turn. The recursion
    // ends because set_level returns at once for a unit already at the level.
    const std::vector<int32_t> members = troop->members;
    for (int32_t m : members)
      if (Unit* u = unit_array[m]) u->set_level(level);
  }
  return 1;
}

int32_t Unit::set_level(int32_t wanted) {
  if (is_dead() || level >= wanted) return 0;
  // The row below the wanted level holds the total that reaches it. With 120 experience and 400 in
  // that row, the grant is 280.
  const LevelRow* row = level_res.find(wanted - 1);
  if (!row) return 0;
  // Experience already past the threshold is kept: the grant is never negative.
  gain_experience(std::max(truncated(double(row->experience) - experience), 0), false, true);
  apply_learned_upgrades();
  return 1;
}

// Buys one step of an entry, or does nothing if the pool is short or all learned steps are already
// applied.
void Unit::apply_upgrade(UnitUpgradeEntry& entry) {
  using namespace unit_constants;
  const Upgrade* u = upgrade_of(entry);
  if (!u) return;
  const bool skill = is_skill(*u);
  const int32_t cost = cost_of(*u);
  if ((skill ? skill_points : attribute_points) < cost) return;
  if (entry.applied >= entry.level) return;
  ++entry.applied;
  if (skill)
    skill_points = short_sum(skill_points, -cost);
  else
    attribute_points = short_sum(attribute_points, -cost);
  const int32_t v = value_of(*u);
  switch (u->type) {
    case UPGRADE_STRENGTH:
      strength_base = short_sum(strength_base, v);
      // Strength, like defense, also raises the hit point base: a code of "5" adds 5 to the stat
      // and 5 * str_hp to the base.
      set_max_hit_point_base(max_hit_point_base + v * str_hp);
      break;
    case UPGRADE_DEXTERITY:
      dexterity_base = short_sum(dexterity_base, v);
      break;
    case UPGRADE_DEFENSE:
      defense_base = short_sum(defense_base, v);
      set_max_hit_point_base(max_hit_point_base + v * def_hp);
      break;
    case UPGRADE_LEADERSHIP:
      leadership_base = short_sum(leadership_base, v);
      break;
    case UPGRADE_HIT_POINT:
      set_max_hit_point_base(max_hit_point_base + v);
      hit_point = critical_mark = max_hit_point();
      break;
    default:
      // Charisma, energy and the skills change no value here.
      break;
  }
}

// Spends greedily from the last entry to the first, so later entries are served before earlier
// ones when points are scarce.
void Unit::apply_learned_upgrades() {
  std::vector<int32_t> candidates;  // fully paid combos that spare skill points may raise
  for (int32_t i = upgrades.count(); i >= 1; --i) {
    UnitUpgradeEntry* e = upgrades[i];
    const Upgrade* u = e ? upgrade_of(*e) : nullptr;
    if (u) {
      if (e->applied >= e->level) {
        // Only combos already fully paid when the scan reaches them become candidates; one
        // completed during this pass is not added.
        if (u->type == UPGRADE_NEW_COMBO && e->value < COMBO_USES_MAX) candidates.push_back(i);
      } else if (!is_skill(*u)) {
        while (e->applied < e->level && attribute_points >= cost_of(*u)) apply_upgrade(*e);
      } else {
        // A skill waits for its prerequisite: a paid entry whose value text names it.
        bool met = u->prerequisite[0] == 0;
        // One paid step of the prerequisite is enough, including one bought earlier in this same
        // scan.
        for (int32_t j = upgrades.count(); j >= 1 && !met; --j) {
          const UnitUpgradeEntry* other = upgrades[j];
          const Upgrade* o = other && other->applied != 0 ? upgrade_of(*other) : nullptr;
          met = o && Misc::equal_nocase(o->code, u->prerequisite);
        }
        while (met && e->applied < e->level && skill_points >= cost_of(*u)) apply_upgrade(*e);
      }
    }
    if (attribute_points < 1 && skill_points < 1) break;
  }
  // Each leftover skill point adds one to a random candidate, which drops out at COMBO_USES_MAX. A
  // lone combo at 8 with 5 points left takes two and leaves three unspent.
  while (skill_points > 0 && !candidates.empty()) {
    const int pick = misc.random(int(candidates.size()));
    UnitUpgradeEntry* e = upgrades[candidates[size_t(pick)]];
    ++e->value;
    --skill_points;
    if (e->value >= COMBO_USES_MAX) candidates.erase(candidates.begin() + pick);
  }
}
