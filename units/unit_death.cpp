// Death and kill credit: what a unit's death does to its crew, rider, side and body, and what its
// killer gains.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "data/item_res.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "foundation/text_interf.h"
#include "game/scenario.h"
#include "items/inventory_grid.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "models/actor.h"
#include "models/plane.h"
#include "nations/nation_array.h"
#include "physics/collision_object.h"
#include "physics/physis_sys.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/anim_scr_res.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace {

constexpr int32_t COMMAND_MODE = 4;
constexpr float FADE_RATE = -0.1f;
constexpr uint32_t KNOCK_BACK_MS = 100;
// Values of the unit's retreat field. 1 makes finish_death turn the death into a survival and
// leave -1 behind; with -1 the next death is real and its fade starts from the plane's tint; -2
// skips the fade.
constexpr int32_t RETREAT_SURVIVES = 1, RETREATED = -1, NO_FADE = -2;

// The defaults serve a death without a killer, or a killer whose animation has no event script. An
// angle of 0 then pushes the body along +x.
struct KnockBack {
  float degrees = 0.0f;
  float force = float(AnimScrRecord::DEFAULT_ATTACK_FORCE);
  float lift = float(AnimScrRecord::DEFAULT_VERTICAL_FORCE);
};

bool training_part() {
  return units_imports.scenario_mode() == Scenario::TRAINING;
}

bool nation_named(const Unit& u, const char* name) {
  const Nation* n = u.get_nation();
  return n && Misc::equal_nocase(n->name, name);
}

// Clamped first, because converting a double outside the int32 range is undefined.
int32_t truncated(double v) {
  return static_cast<int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// Added in 32 bits and then clamped, so a counter stops at its limit instead of wrapping: 32760
// plus 10 gives 32767.
int16_t short_sum(int32_t a, int32_t b) {
  return static_cast<int16_t>(std::clamp(a + b, -32768, 32767));
}

// The attack forces of the killer's current animation's event script, or the defaults.
KnockBack knock_back_from(const Unit& victim, const Unit& killer) {
  KnockBack k;
  // The facing is turned from radians into degrees before the bearing is subtracted; finish_death
  // converts the result back.
  k.degrees = killer.get_facing() * 180.0f / std::numbers::pi_v<float> - killer.bearing_to_unit(victim.recno);
  const AnimGroupEntry* e =
      killer.anim_group && killer.anim_entry ? killer.anim_group->operator[](killer.anim_entry) : nullptr;
  // Any missing link, be it animation entry, script number or script, leaves the default forces in
  // place.
  if (const AnimScrRecord* s = e && e->event_script ? animation_script_res[e->event_script] : nullptr) {
    k.force = float(s->attack_force);
    k.lift = float(s->vertical_attack_force);
  }
  return k;
}

// A crew member of a destroyed engine leaves it; answers whether it dies with a ram.
bool free_crew_member(Unit& member, const UnitType& engine, int32_t slot) {
  // The link to the engine is cut first, so a member who then dies with the ram no longer names
  // that engine when its own on_killed runs.
  member.manned_engine = 0;
  member.engine_slot = 0;
  member.crew_position = -1;
  member.clear_task();
  if (member.action_queue) {
    // The running action is ended while the queue still exists; only then is the queue destroyed.
    member.action_queue->end_current(member);
    member.action_queue.reset();
  }
  member.reset_path();
  member.mood = 0;
  member.stop();
  const uint8_t role = engine.crew[size_t(slot)].role;
  // The role is compared whole rather than bit by bit, so a pure mover survives the ram. The
  // is_dead test keeps a crewman who has already fallen from dying, and being credited, twice.
  return engine.kind == UNIT_KIND_BATTERING_RAM && (role == CREW_F || role == CREW_B) && !member.is_dead();
}

// The member takes back the weapons of its equipment's hand mode.
void rearm(Unit& member) {
  // Mode 1 refills both hands from their slots, mode 2 puts the ranged weapon in hand 1, and other
  // modes take nothing. Empty slots, type 0, are passed over.
  const UnitEquipment* eq = member.equipment.get();
  if (!eq) return;
  if (eq->hand_mode == 1) {
    if (const int16_t right = eq->hand_slot_type(0)) member.take_hand_weapon(0, right);
    if (const int16_t left = eq->hand_slot_type(1)) member.take_hand_weapon(1, left);
  } else if (eq->hand_mode == 2) {
    if (const int16_t ranged = eq->ranged_item_type()) member.take_hand_weapon(1, ranged);
  }
}

constexpr int16_t OFFICER_ITEM_CLASS = 15;

// A fallen officer leaves the items of class 15 in his two bags beside him, each bag's last slot
// first; a unit that lives on (retreat 1) or stays lying (-2) keeps them hidden. Only the dropped
// slot leaves the bag, so that other slots of its type are dropped in their turn; where no floor is
// found beside him the item lies at his feet. Nothing he carried is lost.
void drop_officer_items(Unit& u) {
  if (!u.equipment) return;
  for (const int bag : {UnitEquipment::MAIN_BAG, UnitEquipment::SECOND_BAG}) {
    InventoryGrid* grid = u.equipment->grid(bag);
    if (!grid) continue;
    for (int32_t slot = grid->slot_count(); slot >= 1; --slot) {
      if (grid->is_empty_slot(slot)) continue;
      // The entry is copied, so its values stay usable whatever dropping the item or removing the
      // slot does to the grid.
      const ItemEntry e = (*grid)[slot]->entry;
      const ItemInfo* info = item_res[e.type];
      if (!info || info->class_code != OFFICER_ITEM_CLASS) continue;
      // The owner values travel with the item, so the one on the ground keeps what the bag entry
      // recorded.
      const int32_t v = e.values[ItemEntry::OWNER_VALUE], r = e.values[ItemEntry::OWNER_REFERENCE],
                    x = e.values[ItemEntry::OWNER_EXTRA];
      int32_t made = u.drop_item_near(e.type, e.level, e.count, v, r, x);
      if (!made) made = u.lay_item_at_feet(e.type, e.level, e.count, v, r, x);
      if (Item* item = item_array[made]; item && (u.retreat == RETREAT_SURVIVES || u.retreat == NO_FADE))
        item->set_visible(false);
      grid->remove(slot);
    }
  }
}

// The fade every dying body starts with.
void start_fade(Actor& actor, int32_t start_alpha) {
  actor.fade_rate = FADE_RATE;
  actor.fade_start = frame_clock.game_ms;
  actor.fade_alpha = start_alpha;
}

}  // namespace

// A victim of equal or higher level gives the full scale, with no extra for being stronger. A
// level 10 killer of a level 7 victim gets 1/8, multiplied by critexp on a critical kill.
double Unit::kill_experience_scale(int32_t killer_level, int32_t victim_level, bool critical) {
  double s = critical ? double(unit_constants::critexp) : 1.0;
  // Halved per level in floating point: a shift by the difference is undefined from 31 levels on.
  if (victim_level < killer_level) s /= std::exp2(double(killer_level) - double(victim_level));
  return s;
}

// Handles a death that may have a killer: it unlinks the unit, frees or kills its dependants, pays
// out credit, strength and morale, and leaves the body to finish_death. Crew and riders who die
// with it go through this same method, so they are credited and counted like any other kill. A
// killer of 0 or one not found skips the credit.
void Unit::on_killed(int32_t killer_recno) {
  using namespace unit_constants;
  Unit* killer = killer_recno > 0 ? unit_array[killer_recno] : nullptr;
  // Sparring in a training part.
  if (training_part() && invincible == 1 && killer && killer->invincible != 0) return;
  if (killer && killer->can_bribe == 2 && nation_named(*this, "English")) units_imports.bribed_kill();
  // Done before finish_death decides on a retreat, so an officer who will survive passes through
  // here too.
  if (rank > RANK_CAPTAIN) {
    drop_officer_items(*this);
    units_imports.add_fallen_officer(*this);
  }

  // Covers the unit as a crewman of some engine; the block below covers the opposite case, where
  // the unit is the engine.
  leave_engine_crew();

  const UnitType* type = unit_res[unit_type];
  // A destroyed engine frees its crew; a ram's operating crew dies with it, credited to the killer.
  if (type && type->unit_class == UNIT_SIEGE_WEAPON) {
    for (int32_t slot = type->crew_slot_count() - 1; slot >= 0; --slot) {
      const size_t s = size_t(slot);
      // Both those sent to a point and those standing on it are freed. Each table is checked
      // against its own size, as either may be shorter than the type's count.
      for (std::vector<int32_t>* table : {&crew_b, &crew}) {
        Unit* member = s < table->size() && (*table)[s] ? unit_array[(*table)[s]] : nullptr;
        if (!member) continue;
        if (free_crew_member(*member, *type, slot)) {
          // Lives and hit points are zeroed before the nested call, so the member enters its own
          // death already dead.
          member->extra_lives = 0;
          member->hit_point = 0;
          member->on_killed(killer_recno);
        } else {
          rearm(*member);
        }
      }
      // Only the reservations are wiped. The numbers left in crew no longer match, since each
      // freed member's manned_engine is 0, and is_all_attached treats such a holder as stale.
      if (s < crew_b.size()) crew_b[s] = 0;
    }
  }

  // A cart's rider dies with it.
  if (Unit* rider = cart_rider_recno ? unit_array[cart_rider_recno] : nullptr;
      rider && rider->cart_recno == recno) {
    // The rider was matched from both sides, so an outdated number cannot kill a unit that has
    // left the cart. Its link is cut before its own death runs.
    rider->cart_recno = 0;
    rider->extra_lives = 0;
    rider->hit_point = 0;
    rider->on_killed(killer_recno);
    cart_rider_recno = 0;
  }

  if (killer) {
    // Energy comes in three steps, below captain, captain and above, while medals know only two: 1
    // below captain, otherwise 10.
    killer->set_energy_point(killer->energy_point + (rank < RANK_CAPTAIN    ? ep_nor
                                                     : rank == RANK_CAPTAIN ? ep_cap
                                                                            : ep_gen));
    killer->medal_count = short_sum(killer->medal_count, rank < RANK_CAPTAIN ? 1 : 10);
    killer->kill_count = short_sum(killer->kill_count, 1);
    if (rank > RANK_CAVALRY) killer->kill_count_b = short_sum(killer->kill_count_b, 1);
    // The killer's leader counts the kill in profile_value_b and the victim's leader the loss in
    // profile_value_a. A leader's own kill or own death is not entered for himself.
    if (!killer->is_troop_leader() && killer->leader_recno)
      if (Unit* l = unit_array[killer->leader_recno]) l->profile_value_b = short_sum(l->profile_value_b, 1);
    if (!is_troop_leader() && leader_recno)
      if (Unit* l = unit_array[leader_recno]) l->profile_value_a = short_sum(l->profile_value_a, 1);

    double s = kill_experience_scale(killer->level, level, killer->critical_ready != 0);
    if (killer->recno == units_imports.controlled_unit() && units_imports.control_mode() != COMMAND_MODE) {
      // The hit streak is turned into bonus steps, capped at m_bonusl. Each step adds e_bonusl
      // percent: 3 steps at, say, 5 percent multiply the scale by 1.15.
      const int32_t b = std::min(units_imports.hit_count() / c_bonusl, m_bonusl);
      s *= 1.0 + e_bonusl * 0.01 * b;
    }
    // Worth times the victim's level times the scale: 20 at level 3 with scale 0.5 gives 30.
    // Whatever the product, even 0 for an unknown type, a kill pays at least 10.
    double xp = double(type ? type->exp_worth : 0) * level * s;
    if (xp <= 10.0) xp = 10.0;
    killer->gain_experience(truncated(xp), true, false);
  }

  const int32_t weight = unit_res.rank_weight(unit_type);
  if (Nation* n = get_nation()) n->add_strength(-max_hit_point() * weight);

  // Morale: the killer's side gains, the victim's team loses.
  if (killer) {
    const int32_t k = weight + unit_res.kill_weight(killer->unit_type);
    // Truncation could turn a small product into 0, so at least one point of morale always changes
    // hands: 0.4 becomes 1, while 3.7 becomes 3.
    const int32_t a = std::max(truncated(k * double(mor_ch_t)), 1);
    for (int32_t i = 1; i <= unit_array.size(); ++i) {
      Unit* u = unit_array[i];
      if (!u) continue;
      // Being first, this branch takes every unit of the killer's nation. When killer and victim
      // share a nation, the loss below is therefore never reached. Nation 0 and team 0 mean none
      // and match nobody.
      if (killer->nation_recno != 0 && u->nation_recno == killer->nation_recno) {
        if (killer->team_id != 0 && u->team_id == killer->team_id) u->set_morale(u->morale + a);
      } else if (nation_recno != 0 && u->nation_recno == nation_recno && team_id != 0 &&
                 u->team_id == team_id) {
        u->set_morale(u->morale - a);
      }
    }
  }

  const KnockBack knock = killer ? knock_back_from(*this, *killer) : KnockBack{};
  drop_treasure();
  // The officers' death cries need a voice key, which no unit has yet.
  finish_death(knock.degrees, knock.force, knock.lift, true);
}

// The death without a killer: no credit, no message and the default push. Crew and riders lost
// with the unit also go through die, so nobody is credited for them either.
void Unit::die() {
  using namespace unit_constants;
  if (training_part() && invincible == 1) return;
  if (rank > RANK_CAPTAIN) {
    drop_officer_items(*this);
    units_imports.add_fallen_officer(*this);
  }

  leave_engine_crew();

  const UnitType* type = unit_res[unit_type];
  // Only the crew in place is freed; it keeps its mood, and a ram's operating crew dies with it.
  if (type && type->unit_class == UNIT_SIEGE_WEAPON) {
    for (int32_t slot = type->crew_slot_count() - 1; slot >= 0; --slot) {
      const size_t s = size_t(slot);
      Unit* member = s < crew.size() && crew[s] ? unit_array[crew[s]] : nullptr;
      if (member) {
        member->manned_engine = 0;
        member->engine_slot = 0;
        member->crew_position = -1;
        const uint8_t role = type->crew[s].role;
        if (type->kind == UNIT_KIND_BATTERING_RAM && (role == CREW_F || role == CREW_B) &&
            !member->is_dead()) {
          member->extra_lives = 0;
          member->hit_point = 0;
          member->die();
        } else {
          rearm(*member);
        }
      }
      // The reservation is dropped from the engine only; a unit still walking to the point is not
      // touched.
      if (s < crew_b.size()) crew_b[s] = 0;
    }
  }

  if (Unit* rider = cart_rider_recno ? unit_array[cart_rider_recno] : nullptr;
      rider && rider->cart_recno == recno) {
    rider->cart_recno = 0;
    rider->extra_lives = 0;
    rider->hit_point = 0;
    rider->die();
    cart_rider_recno = 0;
  }

  const int32_t weight = unit_res.rank_weight(unit_type);
  if (Nation* n = get_nation()) n->add_strength(-max_hit_point() * weight);
  if (nation_recno != 0) {
    for (int32_t i = 1; i <= unit_array.size(); ++i) {
      Unit* u = unit_array[i];
      if (!u || u->nation_recno != nation_recno) continue;
      // The whole nation loses morale here, not just the team as in on_killed; teammates use their
      // own factor. With weight 4, a factor of 0.3 and morale 50, the result 48.8 is cut to 48.
      const float factor = team_id != 0 && u->team_id == team_id ? mor_ch_t : mor_ch_u;
      u->set_morale(truncated(u->morale - weight * double(factor)));
    }
  }

  drop_treasure();
  finish_death(0.0f, float(AnimScrRecord::DEFAULT_ATTACK_FORCE), float(AnimScrRecord::DEFAULT_VERTICAL_FORCE),
               false);
}

// The common end of on_killed and die. It either turns the death into a retreat and returns early,
// or gives the body its push, death action and fade. Hit points are expected to be settled by the
// caller, as only the retreat writes them.
void Unit::finish_death(float degrees, float force, float lift, bool with_message) {
  const UnitType* type = unit_res[unit_type];
  // A fallen hero under the player's hand hands it to the next hero; ZERA_OF_VOL's fall does not.
  if (recno != 0 && recno == units_imports.controlled_unit() &&
      !(type && Misc::equal_nocase(type->name, "ZERA_OF_VOL")))
    units_imports.switch_to_next_hero(0);
  // Read after the hand-over, so a fallen hero who has been replaced is no longer the controlled
  // unit and fades like any other body.
  const int32_t controlled = units_imports.controlled_unit();
  clear_task();

  // A retreat instead of death.
  if (retreat == RETREAT_SURVIVES) {
    invincibility_time = INT32_MAX;
    hit_point = 1;
    disband_troop();
    UnitTask idle;
    // One above the present priority, capped at 127 because the field is an int8_t, where 128
    // would wrap to a negative priority.
    idle.init(UnitTask::IDLE, int8_t(std::min(task.priority + 1, 127)), 0, 0, 0, 0);
    set_task(idle);
    // The survival works once: with this value the next call passes the test above and goes on to
    // a real death.
    retreat = RETREATED;
    return;
  }

  if (type && type->unit_class == UNIT_SIEGE_WEAPON) {
    if (with_message && nation_named(*this, "French"))
      units_imports.short_message(text_interf.sms_15(type->display_name));
    switch (type->kind) {
      case UNIT_KIND_CANNON:
      case UNIT_KIND_FAUCONNEAU:
      case UNIT_KIND_CROSSBOW:
      case UNIT_KIND_BOMBARD:
      case UNIT_KIND_TREBUCHET:
      case UNIT_KIND_BATTERING_RAM:
      case UNIT_KIND_AUTOBOW:
        // The seige tower is missing from this list on purpose of the switch alone: it keeps its
        // variant and is dealt with at the end through its footprint.
        set_model_variant(1);
        break;
      default:
        break;
    }
  }

  const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
  // Angle and force give the horizontal push, lift the vertical: 90 degrees with force 10 pushes
  // about 10 along y and none along x.
  D3DVECTOR push{std::cos(radians) * force, std::sin(radians) * force, lift};
  if (action == act::H_DROP) push = D3DVECTOR{push.x * 3, push.y * 3, push.z * 3};
  // A thrown body keeps the motion and action it already has; a push or the death action would cut
  // the throw short.
  if (action != act::THROWN) {
    if (CollisionObject* body = actor ? physis_sys.get(actor->collision) : nullptr)
      body->set_motion(push, frame_clock.game_ms, KNOCK_BACK_MS);
    set_action(act::DIE, 0, 0);
  }

  if (retreat != NO_FADE) {
    if (!(training_part() && invincible == 1) && actor) {
      actor->shape_kind = 0;
      if (recno != controlled) {
        // A unit that retreated earlier fades from the alpha it already shows, the top byte of the
        // tint: 0x80FFFFFF gives 128. Others start opaque at 255.
        const int32_t alpha =
            retreat == RETREATED && actor->plane ? int32_t(actor->plane->get_tint() >> 24) : 255;
        start_fade(*actor, alpha);
      }
    }
    if (ai_controlled) {
      // Held items have actors of their own and would stay visible while the body fades. The
      // number is checked for range and deletion before the lookup.
      for (const int16_t hand : {right_hand_item, left_hand_item}) {
        Item* item = hand > 0 && hand <= item_array.size() && !item_array.is_deleted(hand) ? item_array[hand]
                                                                                           : nullptr;
        if (item && item->actor) {
          start_fade(*item->actor, 255);
          item->actor->set_shadow(0);
        }
      }
    }
  }

  // Outside the fade block, so the shadow also goes when the body stays lying.
  if (ai_controlled && actor) actor->set_shadow(0);
  if (type && type->unit_class == UNIT_SIEGE_WEAPON && type->kind == UNIT_KIND_SEIGE_TOWER && tower_wall == 2)
    block_footprint(false);

  // Civilians of a friendly side are counted.
  if (type && type->unit_class == UNIT_CITIZEN && !(controlled && is_hostile_to(int16_t(controlled))))
    units_imports.civilian_killed(type->gender == 'F');
}
