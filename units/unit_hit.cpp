// A trigger reaching a unit: whether the blow, shot, explosion, throw or interaction lands (reach,
// swing sector, hostility, invulnerable states, the guard), how the unit reacts (the hit animation by
// the side the blow came from, a knock-down, being thrown) and what follows (damage, death, the
// knock-back through the body, targets, the event list and the officers' voice cues).
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <numbers>

#include "data/item_res.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/trigger_system.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "models/actor.h"
#include "nations/nation_array.h"
#include "physics/collision_object.h"
#include "physics/physis_sys.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/anim_scr_res.h"
#include "units/animation_particle_effect_array.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace uc = unit_constants;
using namespace act;

namespace {

// Decides whether a trigger's hit lands on a unit and plays out the consequences. hit_by_trigger
// branches on the trigger type and asks a take_ method, which runs the landing tests, applies the
// damage and returns it, 0 meaning that nothing landed. After a landed hit come the event and the
// reaction animation, then the potion, then the death test, and for survivors of blows and shots
// the push. That order matters, because the push is scaled by the action the reaction has left and
// the closing voice cue compares hit points from before and after.
constexpr float DEGREES_PER_RADIAN = float(180.0 / std::numbers::pi);
constexpr int16_t KIND_AUTOBOW = 12;
constexpr int32_t TASK_TRACK = 14;
constexpr int32_t QUEUE_APPROACH_ENEMY = 12, QUEUE_FOLLOW_FORMATION = 15;
constexpr int32_t EVENT_HIT = 1, EVENT_THROWN = 2;
// Knock-back without a script: force and lift, and how long the body is pushed.
constexpr int32_t DEFAULT_FORCE = 3000, DEFAULT_LIFT = 500;
constexpr uint32_t KNOCK_BACK_MS = 100;
// How far in front of the thrower a thrown unit lands.
constexpr float THROW_DISTANCE = 60.0f;
// The reach within which the player's hero faces a unit (squared).
constexpr double FACING_REACH_SQ = 10000.0;

bool one_of(int16_t code, std::initializer_list<int16_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The three take_ methods test against this list, so a new lying pose belongs here. spared_by_shot
// keeps a list of its own, which also has STANDUP.
bool lies_down(int16_t code) {
  return one_of(code, {KNOCKDN, KNOCKDN2, KNOCKDN3, H_DROP, DNATKED});
}

// Serves both sides of a hit: a unit in one of these actions takes no blow, shot or explosion, and
// as the attacker it may knock its victim down.
bool in_special_attack(int16_t code) {
  return one_of(code, {ENGATK, ENGATK2, ENGATK3, ENGATK4, RUSH});
}

// Live means that the array has a unit under this number, not that the unit is alive; callers
// still test is_dead where it matters. Numbers of 0 or below give null.
Unit* live_unit(int32_t recno) {
  return recno > 0 ? unit_array[recno] : nullptr;
}

Item* live_item(int32_t recno) {
  // The range and deletion tests run before the array is indexed, so a stale number from a trigger
  // or a hand ends as null.
  return recno > 0 && recno <= item_array.size() && !item_array.is_deleted(recno) ? item_array[recno]
                                                                                  : nullptr;
}

bool is_player(const Unit& u) {
  // The test for 0 keeps a unit without a number from matching when no unit is controlled.
  return u.recno != 0 && u.recno == units_imports.controlled_unit();
}

CollisionObject* body_of(const Unit& u) {
  return u.actor ? physis_sys.get(u.actor->collision) : nullptr;
}

// The event script of the unit's current record, null when none.
const AnimScrRecord* current_script(const Unit& u) {
  const AnimGroupEntry* e = u.anim_group ? (*u.anim_group)[u.anim_entry] : nullptr;
  return e && e->event_script ? animation_script_res[e->event_script] : nullptr;
}

// An empty hand, a deleted item or an unknown type adds no reach.
int32_t hand_reach(int16_t item) {
  const Item* i = live_item(item);
  const ItemInfo* info = i ? item_res[i->item_type] : nullptr;
  return info ? info->reach : 0;
}

// The effect of the script's slot, spawned on the unit when the script emits one there.
void spawn_slot(const AnimScrRecord* script, int slot, Unit& u) {
  if (!script || !script->emitter_flag || !u.actor) return;
  const char* name = script->effect_names[slot];
  if (!name[0] || strcasecmp(name, "none") == 0) return;
  animation_particle_effect_array.spawn_for_unit(*script, u.actor->sector, slot, u);
}

// The bearing's part of the defence a blow or shot ignores: none from the front, a fifth from the
// side, two fifths from behind.
int32_t ignored_defence(float bearing) {
  // The cast drops the fraction before the comparison, so 45.9 still counts as front and gives 0,
  // while 46 gives 20 and 136 gives 40.
  const int32_t b = std::abs(int32_t(bearing));
  return b <= 45 ? 0 : b <= 135 ? 20 : 40;
}

int16_t raised(int16_t value, int32_t by) {
  // The sum is formed in 32 bits and then clamped, so it stops at the limit instead of wrapping:
  // 32765 raised by 10 gives 32767.
  return int16_t(std::clamp<int32_t>(value + by, INT16_MIN, INT16_MAX));
}

void count_player_hit() {
  // A first hit is only counted; the display starts with the second.
  if (units_imports.raise_hit_count() >= 2) units_imports.show_hit_count();
}

// The unit drops its path unless it follows its track.
void path_reaction(Unit& u) {
  const bool on_track = u.track_recno && u.task.code == TASK_TRACK && u.path.size() > 0 && u.world_scene &&
                        u.world_scene->track_res;
  if (!on_track) u.reset_path();
}

// The hit animation for the side the attacker stands on.
void side_reaction(Unit& u, int32_t attacker) {
  const float b = u.bearing_to_unit(attacker);
  // BATTKED is the default for bearings that match no range below. Negative bearings are the
  // unit's left: -90 gives LATTKED and 90 gives RATTKED.
  int16_t code = BATTKED;
  if (b >= -45.0f && b <= 45.0f)
    code = ATTACKED;
  else if (b >= -135.0f && b < -45.0f)
    code = LATTKED;
  else if (b > 45.0f && b < 135.0f)
    code = RATTKED;
  u.set_action(code, 0, 1);
}

// Turns to face the attacker, unless the player drives the unit, it lies beaten down, or it is a
// cart or an automatic bow.
void turn_to_attacker(Unit& u, int32_t attacker) {
  const UnitType* t = unit_res[u.unit_type];
  if (is_player(u) || u.action == DNATKED) return;
  if (t && (t->kind == UNIT_KIND_CART || t->kind == KIND_AUTOBOW)) return;
  // Bearings grow clockwise while facing grows the other way, hence the subtraction, done in
  // degrees: facing 90 with the attacker at bearing 30 gives 60.
  u.set_move_angle(u.facing * DEGREES_PER_RADIAN - u.bearing_to_unit(attacker));
}

// Who fights whom after a landed hit. `own_if_busy`: the unit takes the source as its target even
// while it attacks or shoots itself.
void note_targets(Unit& u, Unit& source, bool own_if_busy) {
  const Unit* own = live_unit(u.target_recno);
  const bool busy =
      one_of(u.action, {ATTACK, H_ATTACK, SHTLOAD, SHTLOAD2, SHTIDLE, SHTOUT, SHTIDLEH, SHTOUTH});
  // With own_if_busy a missing or dead target is replaced, whatever the unit is doing. Without it
  // the source is taken only by a unit that has no target and is not busy, so a dead target stays.
  if (own_if_busy ? !own || own->is_dead() : !own && !busy) u.target_recno = source.recno;
  const Unit* theirs = live_unit(source.target_recno);
  // The source takes this unit as its target only if it has none or a dead one; a living target is
  // kept.
  if (!theirs || theirs->is_dead()) source.target_recno = u.recno;
}

void add_hit_event(Unit& u, int32_t source, float damage) {
  // Event fields are 16 bits wide, so both values are clamped before the cast. The damage loses
  // its fraction: 12.7 is stored as 12.
  u.add_event(EVENT_HIT, int16_t(std::clamp<int32_t>(source, INT16_MIN, INT16_MAX)),
              int16_t(std::clamp(damage, float(INT16_MIN), float(INT16_MAX))));
}

// The push of a landed hit through the body, `scale` by the pose the unit is in.
void push_body(Unit& u, float degrees, float force, float lift, float scale) {
  const UnitType* t = unit_res[u.unit_type];
  CollisionObject* body = body_of(u);
  // Without a body there is nothing to push, and units whose type is named AUTOBOW stay put.
  if (!body || (t && strcasecmp(t->name, "AUTOBOW") == 0)) return;
  const float r = degrees / DEGREES_PER_RADIAN;
  const D3DVECTOR v{std::cos(r) * force * scale, std::sin(r) * force * scale, lift * scale};
  body->set_motion(v, frame_clock.game_ms, KNOCK_BACK_MS);
}

// The knock-back of a blow: balance lost, the push, and an approach or formation march broken off.
void knock_back(Unit& u, const Unit& source, const Trigger& t) {
  // Each later source of forces overrides the one before: the defaults, then the source's current
  // script, then the script named by the trigger.
  int32_t force = DEFAULT_FORCE, lift = DEFAULT_LIFT;
  if (const AnimScrRecord* s = current_script(source))
    force = s->attack_force, lift = s->vertical_attack_force;
  // A trigger's last field names the script whose forces apply (0: the source's own).
  const AnimScrRecord* named = t.no_delay > 0 ? animation_script_res[t.no_delay] : nullptr;
  if (named) force = named->attack_force, lift = named->vertical_attack_force;
  const int64_t sum = int64_t{force} + lift;
  // With both the sum and the lift under their limits the unit loses only part of its balance: the
  // default 3000 + 500 with an f_fallr of 50 would cost 70. Reaching either limit takes all of it.
  if (sum < uc::t_fallf && lift < uc::v_fallf)
    u.set_balance(int32_t(std::clamp<int64_t>(u.balance - sum / uc::f_fallr, INT32_MIN, INT32_MAX)));
  else
    u.set_balance(0);

  const float facing = source.facing * DEGREES_PER_RADIAN;
  const float bearing = source.bearing_to_unit(u.recno);
  const Unit* horse = live_unit(source.horse_recno);
  float degrees;
  // A charge throws the unit out on the side where it stands: a source facing 90 with the unit at
  // bearing 20 pushes towards 0, where an ordinary blow would push along the line between them,
  // towards 70.
  if (source.action == H_RUN || (named && horse && horse->action == RUN && source.action == H_ATTACK))
    degrees = bearing >= 0.0f ? facing - 90.0f : facing + 90.0f;  // a charge throws sideways
  else
    degrees = facing - bearing;
  // Reads the action as the reaction has left it, so knock_back has to run after the hit animation
  // is chosen.
  push_body(u, degrees, float(force), float(lift),
            u.action == H_DROP    ? 2.0f
            : u.action == DNATKED ? 0.7f
                                  : 1.0f);

  if (UnitActionQueue* q = u.action_queue.get()) {
    // Just these two queue entries are broken off, and only if the queue allows it; other orders
    // survive the blow.
    const int32_t type = q->current.type;
    if ((type == QUEUE_APPROACH_ENEMY || type == QUEUE_FOLLOW_FORMATION) && q->can_interrupt(u))
      q->end_current(u);
  }
  u.aim_state = 1;
}

// A guarding unit facing the attacker blocks: the defence effect, the sound and the block reaction.
bool blocks(Unit& u, int32_t attacker, const char* sound) {
  // A true result means the caller must deal no damage. The effect and sound are played here, so
  // this has to be called after the other landing tests, or hits that miss would be heard as
  // blocked.
  if (u.action != GUARD1 && u.action != GUARDR) return false;
  const float b = u.bearing_to_unit(attacker);
  if (b < -float(uc::blockang) || b > float(uc::blockang)) return false;
  spawn_slot(animation_script_res[animation_script_res.find("DEFEND")], 5, u);
  sound_man.play_sound_at(sound, u.position);
  // A block reaction still in progress is not restarted, and a group without GUARDR shows none;
  // the blow is blocked either way.
  if (u.anim_group && u.anim_group->find_action(GUARDR) &&
      !(u.action == GUARDR && u.animation_time_left() > 0.0f))
    u.set_action(GUARDR, 0, 1);
  return true;
}

}  // namespace

// ---- the event list ------------------------------------------------------------------------------

int Unit::add_event(int32_t kind, int16_t a, int16_t b) {
  // think_now is the index of the next free entry. When the list is full the new event is dropped
  // and 0 returned, leaving the earlier ones intact.
  if (think_now < 0 || think_now >= EVENT_COUNT) return 0;
  events[think_now] = UnitEvent{kind, a, b};
  ++think_now;
  return 1;
}

const UnitEvent* Unit::find_event(int32_t kind) const {
  // The count is clamped before it bounds the loop, so an odd value cannot lead outside the array.
  // The oldest event of the kind wins.
  const int n = std::clamp<int>(think_now, 0, EVENT_COUNT);
  for (int i = 0; i < n; ++i)
    if (events[i].kind == kind) return &events[i];
  return nullptr;
}

// ---- whom a hit reaches --------------------------------------------------------------------------

bool Unit::is_faced_by_player(int32_t other) const {
  const Unit* u = live_unit(other);
  // `other` must be the controlled unit itself and in the scene; any other unit gets false.
  if (!u || other != units_imports.controlled_unit() || !u->in_scene) return false;
  const double dx = double(position.x) - u->position.x, dy = double(position.y) - u->position.y,
               dz = double(position.z) - u->position.z;
  // Compares squares, so the limit is a distance of 100 in three dimensions.
  if (dx * dx + dy * dy + dz * dz > FACING_REACH_SQ) return false;
  const float b = u->bearing_to_unit(recno);
  return b >= -90.0f && b <= 90.0f;
}

bool Unit::spared_by_shot(int32_t shooter) const {
  // A shooter that no longer exists skips the hostility test, leaving the pose alone to decide.
  const Unit* s = live_unit(shooter);
  if (s && !s->is_hostile_to(recno)) return true;
  return one_of(action, {KNOCKDN, KNOCKDN2, KNOCKDN3, STANDUP, DNATKED, H_DROP});
}

// Returns 0 when the trigger is refused outright, 2 after a landed down attack and for most
// throws, and 1 otherwise, even if the hit missed. A result of 1 therefore does not mean damage
// was dealt.
uint8_t Unit::hit_by_trigger(int16_t trigger_recno) {
  const Trigger* trigger = trigger_system[trigger_recno];
  if (!trigger) return 0;
  const Trigger t = *trigger;  // what follows may add triggers
  // Interaction still reaches a prisoner that may not be attacked.
  if (prisoner && t.type != TriggerSystem::INTERACT && !prisoner_can_be_attacked) return 0;
  if (ladder_item) return 0;

  const int32_t max_points = max_hit_point();
  // A lambda, because it is evaluated again after the damage. The product is formed in 64 bits so
  // large hit points cannot overflow, and the division truncates: 51 of 200 gives 25.
  const auto percent = [&] { return max_points > 0 ? int32_t(int64_t{hit_point} * 100 / max_points) : 0; };
  // Must be read before any take_ method runs, as those already lower the hit points.
  const int32_t before = percent();
  Unit* source = t.source_kind == TriggerSystem::FROM_UNIT ? live_unit(t.source) : nullptr;

  switch (t.type) {
    case TriggerSystem::DOWN_ATTACK: {
      if (!source) break;
      const float damage = take_melee_hit(source->recno);
      // The damage has been applied by now; this test decides only about the reaction that
      // follows.
      if (damage == 0.0f || source->action != DOWNATK ||
          !one_of(action, {KNOCKDN, KNOCKDN2, KNOCKDN3, DNATKED}))
        break;
      if (is_player(*source)) count_player_hit();
      // Makes take_melee_hit refuse further down attacks while it is set.
      guard_hit = 1;
      fallen_time = 0;
      set_action(DNATKED, 0, 1);
      path_reaction(*this);
      add_hit_event(*this, source->recno, damage);
      auto_use_potion(false);
      if (is_dead()) on_killed(source->recno);
      // Leaves at once, so the voice cue at the end is skipped.
      return 2;
    }
    case TriggerSystem::EXPLOSIVE_KEG_ATTACK: {
      if (t.source_kind != TriggerSystem::FROM_ITEM || !live_item(t.source)) break;
      const float damage = take_explosion_hit(t.source);
      if (damage == 0.0f) break;
      // The trigger's source is an item here, so the event carries 0 in place of a unit number.
      add_hit_event(*this, 0, damage);
      if (horse_recno) {
        set_action(H_DROP, 0, 1);
      } else {
        play_knockdown();
        aim_state = 1;
      }
      auto_use_potion(false);
      if (is_dead()) {
        // A keg has no attacking unit to name as the killer, so die is called instead of
        // on_killed.
        die();
        aim_state = 1;
      }
      break;
    }
    case TriggerSystem::ATTACK: {
      if (!source) break;
      const float damage = take_melee_hit(source->recno);
      if (damage == 0.0f) break;
      if (is_player(*source)) count_player_hit();
      note_targets(*this, *source, false);
      path_reaction(*this);
      add_hit_event(*this, source->recno, damage);
      // A prisoner shows no hit animation and does not turn, yet takes the damage and the
      // knock-back like others.
      if (!prisoner) {
        if (in_special_attack(source->action)) {
          // A special attack knocks down on one of two draws; on the other the unit shows no hit
          // animation.
          if (misc.random(2) == 1) play_knockdown();
        } else if (source->action == ATTACK || source->action == H_ATTACK) {
          side_reaction(*this, source->recno);
          turn_to_attacker(*this, source->recno);
        }
      }
      // Runs before the death test, so that test sees the hit points as the potion leaves them.
      auto_use_potion(false);
      if (is_dead())
        on_killed(source->recno);
      else
        knock_back(*this, *source, t);
      break;
    }
    case TriggerSystem::ARROW_ATTACK:
    case TriggerSystem::STONE_ATTACK:
    case TriggerSystem::EXPLOSIVE_ARROW_ATTACK: {
      if (!source) break;
      // Stones cannot be deflected. The draw comes before the damage, so a deflected arrow has no
      // effect at all: with a bonus of 30, a draw of 29 deflects and 30 does not.
      if (t.type != TriggerSystem::STONE_ATTACK && equipment &&
          misc.random(100) < equipment->stat_bonus(UnitEquipment::ARROW_DEFLECT_OFF, recno))
        break;
      const bool explosive = t.type == TriggerSystem::EXPLOSIVE_ARROW_ATTACK;
      // Passing `explosive` as allow_down lets an explosive arrow hit a unit that is already
      // lying.
      const float damage = take_missile_hit(source->recno, int32_t(t.type), explosive);
      if (damage == 0.0f) break;
      note_targets(*this, *source, true);
      if (!explosive) {
        // The leader joins in against the shooter only when its target number leads to no unit.
        if (Unit* leader = get_leader(); leader && !live_unit(leader->target_recno))
          leader->target_recno = source->recno;
      }
      float scale_dropped = 2.5f;
      if (!explosive) {
        path_reaction(*this);
        add_hit_event(*this, source->recno, damage);
        if (!prisoner) {
          // An arrow, or any shot at a rider, gives the side reaction; a stone knocks a unit on
          // foot down.
          if (t.type == TriggerSystem::ARROW_ATTACK || horse_recno) {
            side_reaction(*this, source->recno);
            turn_to_attacker(*this, source->recno);
          } else {
            play_knockdown();
            aim_state = 1;
          }
        }
      } else {
        scale_dropped = 3.0f;
        path_reaction(*this);
        add_hit_event(*this, source->recno, damage);
        if (is_knocked_down()) {
          guard_hit = 1;
          set_action(DNATKED, 0, 1);
          // A rider falls off only if the physics finds that its actor fits; otherwise it stays
          // mounted and shows the side reaction instead.
          aim_state = 1;
        } else if (horse_recno && actor && physis_sys.actor_fits(*actor, ai_controlled)) {
          set_action(H_DROP, 0, 1);
        } else if (horse_recno) {
          side_reaction(*this, source->recno);
          turn_to_attacker(*this, source->recno);
        } else {
          play_knockdown();
        }
      }
      auto_use_potion(false);
      if (is_dead()) {
        on_killed(source->recno);
        aim_state = 1;
      } else {
        // Facing minus bearing is the direction from the shooter to this unit, so the push leads
        // away from the shooter.
        const float degrees = source->facing * DEGREES_PER_RADIAN - source->bearing_to_unit(recno);
        push_body(*this, degrees, float(DEFAULT_FORCE), float(DEFAULT_LIFT),
                  action == H_DROP    ? scale_dropped
                  : action == DNATKED ? 0.7f
                                      : 1.0f);
        // An arrow or stone costs a fixed amount of balance, whatever force was pushed with.
        set_balance(balance - uc::arr_fall);
      }
      break;
    }
    case TriggerSystem::THROW: {
      if (t.source_kind != TriggerSystem::FROM_UNIT) return 2;
      if (!source) break;
      // A throw against a unit that is not hostile changes nothing but still returns 2.
      if (source->is_hostile_to(recno)) {
        if (is_player(*source)) units_imports.set_target_unit(recno);
        note_targets(*this, *source, false);
        path_reaction(*this);
        apply_throw_damage(source->recno);
        add_event(EVENT_THROWN, int16_t(source->recno), 0);
        if (actor) actor->shape_kind = Actor::SHAPE_POINT;
        // The thrown unit ends up facing its thrower: a source facing 30 degrees gives 210.
        // set_facing takes radians and set_move_angle degrees, hence the two forms.
        set_facing(source->facing + float(std::numbers::pi));
        set_move_angle(source->facing * DEGREES_PER_RADIAN + 180.0f);
        set_position(source->position.x + THROW_DISTANCE * std::cos(source->facing),
                     source->position.y + THROW_DISTANCE * std::sin(source->facing), position.z);
        set_action(THROWN, 0, 1);
        // The queued action is dropped without its end rule: the throw has taken the unit away.
        if (action_queue) action_queue->current.type = 0;
        auto_use_potion(false);
        if (is_dead()) on_killed(source->recno);
      }
      return 2;
    }
    case TriggerSystem::INTERACT:
      // Recorded on the source, not here, and only when the source is the player's unit, near
      // enough and turned this way.
      if (source && is_faced_by_player(source->recno)) source->interact_unit = recno;
      break;
    default:
      break;
  }

  // A general or king badly hurt says so.
  const int32_t after = percent();
  if (rank > RANK_CAPTAIN && after != 0) {
    // The lower threshold is tested first, so a single hit from 60 to 20 percent plays only "010".
    // At 0 percent nothing is said.
    const char* cue = before > 25 && after < 25 ? "010" : before > 50 && after < 50 ? "009" : nullptr;
    const char* key = cue ? units_imports.rts_voice_key(recno) : nullptr;
    if (key) {
      char name[SoundInfo::NAME_SIZE + 1];
      std::snprintf(name, sizeof name, "RTS%s%s", key, cue);
      sound_man.play_sound(name);
    }
  }
  return 1;
}

// ---- whether a hit lands -------------------------------------------------------------------------

float Unit::take_melee_hit(int32_t attacker_recno) {
  // Damage is applied only after each test has passed, and 0 tells the caller to leave out the
  // reaction.
  Unit* a = live_unit(attacker_recno);
  if (!a || action == DIE || is_dead() || attacker_recno == recno) return 0.0f;
  if (in_special_attack(action) || one_of(action, {H_MNT_L, H_MNT_R, H_DMNT_L, H_DMNT_R})) return 0.0f;
  const bool down_attack = a->action == DOWNATK;
  if (lies_down(action) && !down_attack) {
    // Light blows pass over a lying unit.
    if (!body_of(*this)) return 0.0f;
    // A blow whose last letter is 'A' misses a lying unit. The count is checked before it is used
    // as an index, and a blow without letters passes.
    if (a->combo_count > 0 && a->combo_count <= LETTER_COUNT && a->combo_letters[a->combo_count - 1] == 'A')
      return 0.0f;
  }
  if (down_attack && !lies_down(action)) return 0.0f;
  // Down attacks ignore invincibility_time and are held off by guard_hit instead.
  if ((invincibility_time > 0 && !down_attack) || (down_attack && guard_hit) || !a->in_scene) return 0.0f;
  if (!nation_array.is_hostile(a->nation_recno, nation_recno)) return 0.0f;

  const AnimScrRecord* script = current_script(*a);
  // The longer of the two hands counts, not their sum: a range of 50 with hand reaches of 30 and
  // 20 gives 80.
  const double reach = double(script ? script->range : 0) +
                       double(std::max(hand_reach(a->right_hand_item), hand_reach(a->left_hand_item)));
  const double dx = double(position.x) - a->position.x, dy = double(position.y) - a->position.y,
               dz = double(position.z) - a->position.z;
  if (dx * dx + dy * dy + dz * dz > reach * reach) return 0.0f;

  // The swing sector, which may reach past -180 or 180.
  const float lo = float(script ? std::min(script->start_horizontal_angle, script->end_horizontal_angle) : 0);
  // The script may give the two angles in either order, so they are sorted. Without a script both
  // are 0 and only a bearing of exactly 0 lands.
  const float hi = float(script ? std::max(script->start_horizontal_angle, script->end_horizontal_angle) : 0);
  float b = a->bearing_to_unit(recno);
  if (b < lo || b > hi) {
    // Tries the same bearing one turn away: for a sector from 150 to 210, -170 fails at first but
    // then matches as 190.
    b = b < 0.0f ? b + 360.0f : b - 360.0f;
    if (b < lo || b > hi) return 0.0f;
  }

  if (blocks(*this, a->recno, "GUARD")) return 0.0f;
  spawn_slot(script, 4, *this);

  // The share of defence ignored: drawn between 50 and 100 for a down attack, otherwise set by the
  // side of the victim the attacker stands on.
  const int32_t p = down_attack ? misc.random_int(50, 100) : ignored_defence(bearing_to_unit(a->recno));
  const float damage = apply_melee_damage(a->recno, p);
  if (is_player(*a)) units_imports.set_target_unit(recno);
  if (damage != 0.0f && ai_controlled) accuracy = raised(accuracy, 10);
  return damage;
}

// Reach and swing are not tested for a shot. `allow_down` lifts the protection of lying units;
// invincibility and the guard still apply.
float Unit::take_missile_hit(int32_t attacker_recno, int32_t type, bool allow_down) {
  Unit* a = live_unit(attacker_recno);
  if (!a || action == DIE || is_dead() || attacker_recno == recno) return 0.0f;
  if (in_special_attack(action)) return 0.0f;
  if (lies_down(action) && !allow_down) return 0.0f;
  if (invincibility_time >= 1 || !a->in_scene || !a->is_hostile_to(recno)) return 0.0f;
  if (blocks(*this, a->recno, "GUARDARR")) return 0.0f;
  const float damage = apply_missile_damage(a->recno, type, ignored_defence(bearing_to_unit(a->recno)));
  if (is_player(*a)) units_imports.set_target_unit(recno);
  if (damage != 0.0f && ai_controlled) accuracy = raised(accuracy, 5);
  return damage;
}

// An explosion cannot be blocked and ignores none of the defence, since it passes 0 where the
// others pass a share by bearing. An item that is no longer active does nothing.
float Unit::take_explosion_hit(int32_t item_recno) {
  if (action == DIE || is_dead()) return 0.0f;
  if (in_special_attack(action) || lies_down(action)) return 0.0f;
  const Item* item = live_item(item_recno);
  if (invincibility_time >= 1 || !item || !item->active) return 0.0f;
  const float damage = apply_explosion_damage(item_recno, 0);
  if (damage != 0.0f) accuracy = raised(accuracy, 10);
  return damage;
}
