// The unit's action state machine: taking, rewriting or refusing a new action and what starts with
// it, and the questions the rest of the game asks about actions.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "data/item_res.h"
#include "data/model_res.h"
#include "engine3d/scene_sector.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/trigger_system.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "models/actor.h"
#include "models/anim_def.h"
#include "models/plane.h"
#include "physics/collision_object.h"
#include "physics/physis_sys.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/anim_scr_res.h"
#include "units/animation_particle_effect_array.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/particle_emitter_res.h"
#include "world/water_array.h"
#include "world/weapon_trail.h"

namespace {

using namespace act;

// The list holds int16_t codes while the code is int32_t, so a value such as -1, which
// can_take_command() tests apart, compares without wrapping.
bool one_of(int32_t code, std::initializer_list<int16_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Shooting engines and the ram by their type kind.
constexpr int16_t KIND_CANNON = 4, KIND_FAUCONNEAU = 5, KIND_CROSSBOW = 6, KIND_BOMBARD = 9,
                  KIND_TREBUCHET = 10, KIND_BATTERING_RAM = 11;
constexpr int16_t CLASS_SIEGE_WEAPON = 8, CLASS_CART = 9;
constexpr int32_t MOOD_CAMP = 4;
// Radii of the triggers of a unit that is not shown.
constexpr float UNSHOWN_REACH = 50.0f, UNSHOWN_INTERACT_RADIUS = 100.0f, UNSHOWN_THROW_RADIUS = 50.0f;
constexpr float JUMP_BODY_MASS = 60.0f;
constexpr uint32_t JUMP_PUSH_MS = 80;
constexpr int32_t WATER_SPLASH_MS = 50;
constexpr int32_t EFFECT_ACTOR_FLAGS = 16;

// These codes make a crew member leave its engine in set_action(). The mounted hits count as well
// as the blows on foot, the knock-downs and death.
bool is_hit_code(int32_t code) {
  return one_of(code, {ATTACKED, ATTKED2, ATTKEDR, BATTKED, LATTKED, RATTKED, DNATKED, DIE, DIZZY, KNOCKDN,
                       KNOCKDN2, KNOCKDN3, H_HITED, H_BHITED, H_LHITED, H_RHITED});
}

// H_DROP, the mounted fall, counts as lying, so it gets the same fallen_time and the same refusals
// as the three knock-downs. is_knocked_down() leaves it out.
bool is_lying(int32_t code) {
  return one_of(code, {KNOCKDN, KNOCKDN2, KNOCKDN3, H_DROP});
}

bool is_standing_hit(int32_t code) {
  return one_of(code, {ATTACKED, ATTKED2, ATTKEDR, BATTKED, LATTKED, RATTKED});
}

// The codes that register blow triggers and start the weapon trails. The mounted gaits H_RUN and
// H_WALK are among them, so riding alone strikes too, as does RUSH.
bool is_attack_trigger_code(int32_t code) {
  return one_of(code, {ATTACK, JATTACKB, JATTBI, JATTBD, ENGATK, ENGATK2, ENGATK3, ENGATK4, H_ATTACK, RUSH,
                       H_RUN, H_WALK});
}

// Zero and negative record numbers mean no unit and give null, so callers test the pointer and not
// the number.
Unit* live_unit(int32_t recno) {
  return recno > 0 ? unit_array[recno] : nullptr;
}

// Stricter than live_unit(): a number past the end of the array or one whose item is deleted also
// gives null, so a stale hand slot reads as an empty hand.
Item* live_item(int32_t recno) {
  return recno > 0 && recno <= item_array.size() && !item_array.is_deleted(recno) ? item_array[recno]
                                                                                  : nullptr;
}

// Null stands for no group, no such record or a record without a script, and callers treat the
// three alike. The const_cast is there because the group's operator[] is not const.
const AnimScrRecord* script_of(const AnimGroup* group, int32_t record) {
  const AnimGroupEntry* e = group ? const_cast<AnimGroup*>(group)->operator[](record) : nullptr;
  return e && e->event_script ? animation_script_res[e->event_script] : nullptr;
}

// The record's action length in ms, 0 when its animation is not loaded or lacks the action.
float record_length(const AnimGroup* group, int32_t record) {
  const AnimGroupEntry* e = group ? const_cast<AnimGroup*>(group)->operator[](record) : nullptr;
  const AnimResEntry* anim = e ? animation_res[e->anim_entry] : nullptr;
  const AnimDef* def = anim ? anim->definition.get() : nullptr;
  if (!def) return 0.0f;
  // action_in() gives a 1-based index, so 1 is actions[0], and anything outside 1 to size() counts
  // as an action the animation lacks.
  const int32_t a = AnimGroup::action_in(*e, def);
  if (a < 1 || a > int32_t(def->actions.size())) return 0.0f;
  const AnimAction& action = def->actions[size_t(a - 1)];
  // An end before the start would give a negative length, which is raised to 0 and so reads as no
  // animation.
  return std::max(0.0f, action.end - action.start);
}

// The argument is an item's record number, not its type. An empty hand or an item without type
// data adds no reach.
int32_t hand_reach(int16_t item) {
  const Item* i = live_item(item);
  const ItemInfo* info = i ? item_res[i->item_type] : nullptr;
  return info ? info->reach : 0;
}

// A script slot's effect carried by a hand item, on the item's actor. The item keeps an effect of
// duration 0 until it is replaced, so a slot of duration 0 is given the shortest expiry: it ends
// at once, as the unit's own slots of duration 0 do, rather than staying behind for ever.
void add_hand_item_effect(Item& item, int32_t emitter, const float offset[3], uint32_t delay_ms,
                          int32_t duration_ms, uint8_t attach) {
  const ParticleEmitterRes::Record* script = particle_emitter_res.record(emitter);
  if (!script) return;
  item.add_effect(script->file_name, offset, 0.0f, delay_ms, uint32_t(std::max(duration_ms, 1)), attach);
}

}  // namespace

// ---- the model an event script attaches ----------------------------------------------------------

namespace {

// The render mode every material of a script's attached model takes: added light, as the effects
// it stands for (the water mark's model keeps its own).
constexpr uint32_t ATTACHED_MODEL_RENDER_MODE = 7;

}  // namespace

// Builds the actor of a script's model and enters it in the unit's sector. The caller owns the
// result and must take it out of its sector before deleting it, as drop_effect_actor() does. Null
// means the model has no record or is not loaded, and nothing was created. effect_drawing chooses
// between the added-light render mode and the materials' own.
Actor* Unit::make_attached_model(const AnimScrRecord& s, const D3DVECTOR& at, bool effect_drawing) {
  Unit& u = *this;
  const ModelRecord* model = model_res[s.attached_model];
  if (!model || !model->model) return nullptr;
  Actor* a = new Actor();
  a->definition = model->model;
  a->init();
  a->texture_variant = 0;
  a->set_position(at);
  a->set_heading(u.facing);
  a->kind = EFFECT_ACTOR_FLAGS;
  a->owner = &u;
  if (effect_drawing && a->plane)
    for (int32_t m = 0; m < a->plane->material_count; ++m)
      a->plane->material(m).render_mode = ATTACHED_MODEL_RENDER_MODE;
  if (u.scene_sector) u.scene_sector->add_actor(a);
  const AnimResEntry* anim = s.attached_animation ? animation_res[s.attached_animation] : nullptr;
  // A script may name an animation but no action, and the model then stands without being
  // animated.
  if (anim && anim->definition && s.attached_action[0])
    a->set_action(anim->definition.get(), s.attached_action, frame_clock.game_ms, 0, 0, 0.0f);
  return a;
}

namespace {

// The sector holds a pointer to the actor, so the actor leaves it before the delete. Clearing the
// field matters too: the water step of set_action() creates a model only while it is null.
void drop_effect_actor(Unit& u) {
  if (!u.effect_actor) return;
  if (u.effect_actor->sector) u.effect_actor->sector->remove_actor(u.effect_actor);
  delete u.effect_actor;
  u.effect_actor = nullptr;
}

}  // namespace

// ---- set_action ----------------------------------------------------------------------------------

void Unit::set_action(int16_t code, uint8_t letter, int32_t) {
  // The order here matters: the code is first adapted to mount and cart, then the crew is handled,
  // then the request may be refused or rewritten, and only after that do action and prev_action
  // change. The record is looked up from the new action, and effects, triggers, the jump push and
  // water follow from that record. What stands above the refusals therefore takes place even when
  // the action itself is refused.
  const uint32_t now = frame_clock.game_ms;
  const UnitType* t = unit_res[unit_type];
  const int32_t controlled = units_imports.controlled_unit();
  const bool is_controlled = recno != 0 && controlled == recno;

  // Mount, carrier and cart variants.
  code = adjust_requested_action(code);
  // This takes the code as adjust_requested_action() returned it, and from here on the code first
  // asked for is gone.
  sync_cart_action(code);
  if (code != RUN && is_controlled && ai_controlled == 0) units_imports.clear_run_start();

  // A crew member hit in battle leaves its engine.
  if (is_hit_code(code)) {
    if (Unit* engine = live_unit(manned_engine)) {
      // The slot is emptied before the engine is stopped, because stop() leads to the engine's own
      // set_action(), whose crew loop would otherwise still find this member and set its action in
      // the middle of this call.
      if (engine_slot >= 0 && size_t(engine_slot) < engine->crew.size())
        engine->crew[size_t(engine_slot)] = 0;
      if (engine_slot >= 0 && size_t(engine_slot) < engine->crew_b.size())
        engine->crew_b[size_t(engine_slot)] = 0;
      engine->stop(0, 1);
      manned_engine = 0;
      engine_slot = 0;
      crew_position = -1;
    }
    // This holds for a hit on a unit without an engine too. The jump is over, so find_anim_entry()
    // looks among the records whose jump value is 0.
    jump_flag = 0;
  }

  // The crew follows its engine.
  if (t && (t->kind == KIND_CANNON || t->kind == KIND_FAUCONNEAU || t->kind == KIND_CROSSBOW ||
            t->kind == KIND_BOMBARD || t->kind == KIND_TREBUCHET || t->kind == KIND_BATTERING_RAM)) {
    const bool ram = t->kind == KIND_BATTERING_RAM;
    // -1 means the engine's action has no counterpart for the crew. The ram has one for ATTACK
    // alone, the shooting engines for loading, waiting and shooting.
    int16_t crew_code = -1;
    if (!ram && code == SHTLOAD) crew_code = SHTLOADC;
    if (!ram && (code == SHTIDLE || code == SHTIDLEH)) crew_code = SHTIDLEC;
    if (!ram && (code == SHTOUT || code == SHTOUTH)) crew_code = SHTOUTC;
    if (ram && code == ATTACK) crew_code = BATTER_C;
    const bool idle = one_of(code, {IDLE, IDLE2, IDLE3, IDLE_BAT});
    // The type's slot count and the crew list may differ in length, and the smaller one keeps both
    // t->crew and crew within bounds.
    const int32_t slots = std::min<int32_t>(t->crew_slot_count(), int32_t(crew.size()));
    for (int32_t s = slots - 1; s >= 0; --s) {
      Unit* member = crew[size_t(s)] > 0 ? live_unit(crew[size_t(s)]) : nullptr;
      if (!member) continue;
      // Bit 2 of the role marks those who work the engine. The others do not take the crew code:
      // during a ram's ATTACK they are stopped, and while a shooting engine loads or shoots they
      // are left as they are.
      const bool operating = (t->crew[size_t(s)].role & 2) != 0;
      if (crew_code >= 0 && operating) {
        // A member already in the crew action is skipped, so that a repeated engine action does
        // not start its animation over.
        if (member->action != crew_code) member->set_action(crew_code, 0, 1);
      } else if ((idle || (ram && code == ATTACK)) && !member->is_idle()) {
        member->stop(0, 1);
      }
    }
  }

  action_mark = 0;
  // The letters typed so far belong to a run of attacks, and another action ends it. This precedes
  // the record search, which compares combo_letters and combo_count.
  if (code != ATTACK && code != H_ATTACK) reset_combo();
  if (is_controlled && code != ATTACK && code != H_ATTACK && code != CHAIN) units_imports.reset_chain_count();

  // Physics wake.
  if ((one_of(code, {WALK, RUN, H_WALK, H_RUN, H_BACK}) ||
       one_of(action, {ATTACK, JATTACKB, CHAIN, ATTACKED, ATTKED2, ATTKEDR, ENGATK, ENGATK2, ENGATK3, ENGATK4,
                       THROW, THROWN, STANDUP, RUSH, DOWNATK, JUMP_B, JUMP_R, JUMP_L})) &&
      actor && actor->collision > 0 && !live_unit(horse_recno) && !live_unit(cart_recno) &&
      !live_unit(manned_engine) && action != H_DMNT_L && action != H_DMNT_R && !ladder_item && !direct_move)
    physis_sys.set_active(actor->collision, 1);

  // Refusals and rewrites.
  if (action == DIE && invincible != 1) return;
  // A unit on the ground is not hit as a standing one: the listed hits turn into DNATKED, so
  // KNOCKDN followed by ATTACKED gives DNATKED. While fallen_time is above 0, a computer-led unit
  // that is not the controlled one refuses other actions, which keeps it down for the time drawn
  // at its fall.
  if (is_lying(action) || action == DNATKED) {
    if (one_of(code, {ATTACKED, LATTKED, RATTKED, BATTKED, KNOCKDN, KNOCKDN2, KNOCKDN3, DNATKED})) {
      code = DNATKED;
    } else if (code == DIE) {
      return;  // a unit lying on the ground dies lying
    } else if (fallen_time > 0 && !is_controlled && ai_controlled) {
      return;
    }
  }
  // A standing hit plays to its end before another action may follow. With 150 ms left, WALK is
  // refused, while DIE, a knock-down or a further standing hit gets through. Siege weapons are
  // exempt, and a unit without an actor has no time left, so it is not held back.
  if (is_standing_hit(action) && !is_standing_hit(code) &&
      !one_of(code, {DIE, KNOCKDN, KNOCKDN2, KNOCKDN3}) && animation_time_left() > 0.0f &&
      !(t && t->unit_class == CLASS_SIEGE_WEAPON))
    return;
  if (code == ATTACKED && anim_group) {
    // The two hit animations alternate. After ATTKEDR, too, ATTKED2 is drawn only when the group has
    // it: a code without a record would freeze the unit in its old pose.
    const bool has_second = anim_group->find_action(ATTKED2) != 0;
    // Repeated hits thus run ATTACKED, ATTKED2, ATTACKED. From ATTKED2 the code stays ATTACKED
    // without a draw, and from other actions the draw decides.
    if (action == ATTACKED) {
      if (has_second) code = ATTKED2;
    } else if (action != ATTKED2 && has_second) {
      code = misc.random(2) == 0 ? ATTKED2 : ATTACKED;
    }
  }

  // anim_entry still names the record of the action being left, so its sound is the one that
  // stops. A repeat of the same action lets the sound run on.
  if (code != action) stop_surface_sound(anim_entry, false);

  // From here on action holds the new code, and tests on what the unit was doing before must read
  // prev_action.
  prev_action = action;
  action = code;
  // Six places: a seventh letter is neither stored nor counted, so the count never passes six and
  // never wraps into the lock value. A letter counts one up from the lock too, opening a chain.
  if (letter && combo_count >= 0 && combo_count < LETTER_COUNT)
    combo_letters[combo_count++] = letter;
  else if (letter && combo_count < 0)
    combo_count = 0;

  // A projectile shown in the hand goes when the shooting ends.
  if (!one_of(code, {SHTLOAD, SHTLOAD2, SHTOUT, SHTIDLE, SHTOUTH, SHTIDLEH}) && equipment) {
    const Item* hand = live_item(right_hand_item);
    if (hand && equipment->ammo_item_type() && hand->item_type == equipment->ammo_item_type())
      set_hand_item(0, 0, false, nullptr);
  }

  // Jumps.
  if (code == UP && jump_flag == 0) jump_flag = 1;
  if (code == DOWN) {
    // This comes before the record search: landing records are looked up with jump 0, while those
    // of UP are looked up with the flag still set.
    jump_flag = 0;
    if (prev_action == JATTACKB || prev_action == JATTBI) action = code = JATTBD;
  }
  // An air attack that falls back to idle becomes JATTBI, and a later DOWN turns that into JATTBD.
  // Both action and code change, as the search reads action and the trigger tests below read code,
  // and both codes are attack codes there.
  if (code == IDLE && prev_action == JATTACKB) action = code = JATTBI;

  if (is_lying(code)) {
    // With fell_dur at 1000 the unit lies for 200 plus a draw from random(1000), so units felled
    // together do not rise together.
    fallen_time = unit_constants::fell_dur / 5 + misc.random(unit_constants::fell_dur);
    // The larger value is kept, so a fall can lengthen a general's invincibility but not shorten
    // one already running.
    if (rank >= RANK_GENERAL)
      invincibility_time = std::max<int32_t>(invincibility_time, unit_constants::invc_dur);
  }
  // The cylinder shape is put back as soon as the thrown unit takes its next action.
  if (prev_action == THROWN && actor) actor->shape_kind = Actor::SHAPE_CYLINDER;

  // The search also writes combo_time_1, combo_time_2 and gravity_level, and the jump push below
  // relies on the first. If it finds no record, the method ends with action already changed but
  // without effects, triggers or action_is_new.
  const int32_t record = find_anim_entry();
  if (!record) return;
  play_surface_effect(record, false);
  const AnimScrRecord* script = script_of(anim_group, record);

  // The event script's effects and attached model.
  if (script && script->emitter_flag) {
    // Slots 0 and 1 belong to the unit and slots 2 and 3 to the items in its hands. Slot 1 is also
    // tied to the actor, so its effect goes with the body.
    for (int slot = 0; slot < 4; ++slot) {
      if (!script->slot_used(slot)) continue;
      if (slot < 2) {
        const int32_t n = animation_particle_effect_array.spawn_for_unit(*script, scene_sector, slot, *this);
        AnimationParticleEffect* e = slot == 1 && n ? animation_particle_effect_array[n] : nullptr;
        if (e && actor) e->set_attachment(actor, nullptr);
        continue;
      }
      // For the hand slots this byte picks the hand: 0 is the right one, 1 the left, and another
      // value gives no effect.
      const uint8_t hand = script->unread[slot];
      Item* item = hand == 0 ? live_item(right_hand_item) : hand == 1 ? live_item(left_hand_item) : nullptr;
      if (item && item->actor)
        add_hand_item_effect(*item, script->effect_emitters[slot], script->offsets[slot],
                             uint32_t(script->start_delays[slot]), script->durations[slot],
                             script->attach_modes[slot]);
    }
  }
  // A new model replaces the old one, which is freed first, as effect_actor has room for one. A
  // script without a model leaves the old one in place. The wielded kind waits for the water step
  // below.
  if (script && script->attached_model && script->attached_kind != AnimScrRecord::KIND_WIELDED) {
    drop_effect_actor(*this);
    effect_actor = make_attached_model(*script, position, true);
  }

  // Triggers of the blows.
  const float reach = float(std::max(hand_reach(right_hand_item), hand_reach(left_hand_item)));
  const float script_range = script ? float(script->range) : 0.0f;
  const uint32_t script_start = now + uint32_t(script ? script->start_time : 0);
  // The position is read when the trigger is added, so it is where the unit stands at the start of
  // the action, even if the trigger falls due later.
  auto add_trigger = [&](uint32_t type, uint32_t targets, int16_t victim, int8_t priority, float radius,
                         uint8_t follow, uint32_t at, int16_t script_recno) {
    trigger_system.add(type, targets, victim, TriggerSystem::FROM_UNIT, recno, priority, position.x,
                       position.y, position.z, radius, follow, at, at, 1, nullptr, script_recno);
  };
  auto start_trails = [&] {
    // This is the length of the record just chosen and not of anim_entry, which may still be that
    // of the former action.
    const uint32_t length = uint32_t(entry_animation_length(record));
    if (right_trail) right_trail->start(length);
    if (left_trail) left_trail->start(length);
  };
  if (is_attack_trigger_code(code)) {
    const Unit* horse = live_unit(horse_recno);
    if (code == H_ATTACK && horse && horse->action == H_RUN) {
      // find_anim_entry() reads the action field and takes no argument, so the field is set to
      // H_RUN for one lookup and put back. The two triggers made from the running record have
      // priority 2 and come on top of the ordinary ones of priority 1.
      const int16_t saved = action;
      action = H_RUN;
      const int32_t run_record = find_anim_entry();
      action = saved;
      find_anim_entry();  // the chosen record's combo times and gravity again
      const AnimScrRecord* run_script = script_of(anim_group, run_record);
      if (actor) {
        const float radius = (run_script ? float(run_script->range) : 0.0f) + reach;
        const uint32_t at = now + uint32_t(run_script ? run_script->start_time : 0);
        const int16_t n = run_script ? run_script->recno : 0;
        add_trigger(TriggerSystem::ATTACK, TriggerSystem::TO_UNITS, 0, 2, radius, 1, at, n);
        add_trigger(TriggerSystem::ATTACK, TriggerSystem::TO_ITEMS, 0, 2, radius, 1, at, n);
      }
    }
    if (actor) {
      // One blow needs two triggers, one for units and one for items. Both fall due at the
      // script's start time, when the swing is meant to land, and not at the moment of the
      // command.
      add_trigger(TriggerSystem::ATTACK, TriggerSystem::TO_UNITS, 0, 1, script_range + reach, 1, script_start,
                  0);
      add_trigger(TriggerSystem::ATTACK, TriggerSystem::TO_ITEMS, 0, 1, script_range + reach, 1, script_start,
                  0);
    } else {
      // Without an actor there is no swing to wait for, so the blow falls now, with a fixed margin
      // of 50 in place of the script's range.
      add_trigger(TriggerSystem::ATTACK, TriggerSystem::TO_UNITS, 0, 1, reach + UNSHOWN_REACH, 1, now, 0);
      add_trigger(TriggerSystem::ATTACK, TriggerSystem::TO_ITEMS, 0, 1, reach + UNSHOWN_REACH, 1, now, 0);
      add_trigger(TriggerSystem::INTERACT, TriggerSystem::TO_UNITS, 0, 1, UNSHOWN_INTERACT_RADIUS, 0, now, 0);
    }
    start_trails();
  }
  if (code == DOWNATK) {
    // A shown unit strikes downward with the script's range alone, and the weapons' reach counts
    // only for a unit that is not shown.
    if (actor)
      add_trigger(TriggerSystem::DOWN_ATTACK, TriggerSystem::TO_UNITS, 0, 1, script_range, 0, script_start,
                  0);
    else
      add_trigger(TriggerSystem::DOWN_ATTACK, TriggerSystem::TO_UNITS, 0, 1, reach + UNSHOWN_REACH, 0, now,
                  0);
    start_trails();
  }
  if (code == THROW) {
    // Unlike the blows, which pass 0 as the victim, a throw names its target.
    if (actor)
      add_trigger(TriggerSystem::THROW, TriggerSystem::TO_UNITS, target_recno, 1, script_range, 0,
                  script_start, 0);
    else
      add_trigger(TriggerSystem::THROW, TriggerSystem::TO_UNITS, target_recno, 1, UNSHOWN_THROW_RADIUS, 0,
                  now, 0);
  }

  // Jump take-off: the body is pushed with its velocity after the record's take-off delay.
  if (code == UP && jump_flag == 1 && actor) {
    // The push needs a body, so a unit without one gets it here before its handle is read.
    if (actor->collision <= 0)
      actor->collision = physis_sys.add(actor, JUMP_BODY_MASS, ai_controlled, 0, 2, 1);
    const Unit* horse = live_unit(horse_recno);
    // For a rider the horse's body is the one pushed, though the velocity is read from the rider's
    // own. combo_time_1 is the delay that the search copied from the UP record.
    const int32_t handle = horse && horse->actor ? horse->actor->collision : actor->collision;
    if (CollisionObject* body = physis_sys.get(actor->collision)) {
      const D3DVECTOR velocity = body->current.velocity;
      if (CollisionObject* target = physis_sys.get(handle))
        target->set_motion(velocity, now + uint32_t(combo_time_1), JUMP_PUSH_MS);
    }
  }

  // Water.
  if (!is_dead() && !is_idle()) {
    const WaterRegion* region = water_array.find_region(position, 0);
    const float surface = region ? region->box.max.z : 0.0f;
    // The top of the region's box is the water's surface. A unit at or above it is out of the
    // water, and clearing water_region makes the next entry splash at once.
    if (!region || position.z >= surface) {
      water_region = 0;
    } else {
      const float speed = t ? t->move_speed[code == RUN ? 1 : 0] : 0.0f;
      // The faster the unit, the wider its splashes lie apart: with peff_r at 2 and a speed of 30,
      // the next one comes 60 from the last. A unit without type data has distance 0 and splashes
      // with each action that gets this far.
      const float splash_distance = float(unit_constants::peff_r) * speed;
      const float dx = position.x - splash_point.x, dy = position.y - splash_point.y,
                  dz = position.z - splash_point.z;
      const bool near = std::sqrt(dx * dx + dy * dy + dz * dz) < splash_distance;
      // A splash is held back only in the same region, close to the last one and outside a jump.
      // UP and DOWN break the surface, so they splash at any distance.
      if (!(region->recno == water_region && near && code != UP && code != DOWN)) {
        const float base[3] = {position.x, position.y, surface};
        const float offset[3] = {0.0f, 0.0f, 0.0f};
        // With several scripts the last one is left out: 3 give 2 emitters, while 1 gives 1 and 0
        // gives none.
        const int32_t emitters = region->script_count > 1 ? region->script_count - 1 : region->script_count;
        for (int32_t i = 0; i < emitters; ++i)
          if (ParticleEmitter* e = particle_emitter_res[region->scripts[i]])
            animation_particle_effect_array.add(scene_sector, e, offset, base, 0, 0.0f, 1, WATER_SPLASH_MS);
        splash_point = position;
        // A model already held is not replaced. This one is set at the surface, not at the unit's
        // feet, and keeps its own render mode.
        if (!effect_actor && script && script->attached_model &&
            script->attached_kind == AnimScrRecord::KIND_WIELDED)
          effect_actor = make_attached_model(*script, D3DVECTOR{position.x, position.y, surface}, false);
      }
      water_region = region->recno;
    }
  }

  action_is_new = 1;
}

// ---- record choice -------------------------------------------------------------------------------

int32_t Unit::find_anim_entry() {
  // Walks the group from the last record to the first and returns the chosen record's number, or 0
  // for none. Jump flag, action and stance must match, and the mood must be the wanted one or 0. A
  // record of the wanted mood can end the search at once, while one of mood 0 may be kept as the
  // fallback. The fields written on the way make this more than a query, so callers must not treat
  // it as free of side effects.
  if (!anim_group) return 0;
  // The camp mood applies to WALK and RUN, and other actions of a camping unit use the records of
  // mood 0.
  const int32_t wanted_mood = mood == MOOD_CAMP && action != WALK && action != RUN ? 0 : mood;
  int32_t fallback = 0;
  auto letters_match = [](const char* code, const uint8_t* letters, int32_t count) {
    for (int32_t i = 0; i < LETTER_COUNT; ++i) {
      const uint8_t want = i < count ? letters[i] : 0;
      if (uint8_t(code[i]) != want) return false;
      // The codes end at a zero byte unless they fill the six places. Letters A, B match the code
      // AB but neither A nor ABC, so a combo's beginning does not pass for the whole.
      if (!code[i]) return i >= count;
    }
    return true;
  };
  for (int32_t r = anim_group->record_count(); r >= 1; --r) {
    const AnimGroupEntry& e = *(*anim_group)[r];
    if (e.jump != jump_flag || e.action != action || e.stance != stance) continue;
    if (e.mood != wanted_mood && e.mood != 0) continue;
    const bool exact = e.mood == wanted_mood;
    // Without an event script the record's gravity is the scripts' default.
    const AnimScrRecord* s = e.event_script ? animation_script_res[e.event_script] : nullptr;
    gravity_level = int32_t(s ? s->gravity_level : AnimScrRecord::DEFAULT_GRAVITY);
    auto copy_times = [&] {
      combo_time_1 = e.combo_time1;
      combo_time_2 = e.combo_time2;
    };
    if (action == IDLE && idle_letter_count != 0) {
      const int32_t n = std::clamp<int32_t>(idle_letter_count, 0, LETTER_COUNT);
      bool same = true;
      for (int32_t i = 0; i < LETTER_COUNT && same; ++i) {
        const uint8_t want = i < n ? idle_letters[i] : 0;
        if (uint8_t(e.combo[i]) != want) same = false;
        if (!e.combo[i]) break;
      }
      // A match must also be flagged. One that is not is passed over with the letters kept, so the
      // search goes on for another.
      if (same && e.is_flagged()) return r;
      // A mismatch empties the letters, and the record is then chosen as any other: a group
      // with a single IDLE record still gives every unit its idle.
      if (!same) idle_letter_count = 0;
      if (idle_letter_count != 0) continue;
    }
    if (action == UP) {
      copy_times();
      if (exact) return r;
      // Later finds overwrite earlier ones, so among records of mood 0 the one with the lowest
      // number remains. Its times are the last copied, as the two are written together.
      fallback = r;
      continue;
    }
    if (action == CHAIN) {
      copy_times();
      return r;
    }
    if (action == ATTACK || action == H_ATTACK) {
      // combo_count can be negative while locked. The clamp makes that 0 letters, which match a
      // record with an empty combo.
      const int32_t n = std::clamp<int32_t>(combo_count, 0, LETTER_COUNT);
      if (!letters_match(e.combo, combo_letters, n)) continue;
      // Computer-led units may use a combo freely. Others need the record to be flagged or the
      // combo to be known, and a record they may not use is passed over.
      if (!(ai_controlled || e.is_flagged() || has_combo(e.combo))) continue;
      copy_times();
      if (exact) return r;
      fallback = r;
      continue;
    }
    // Without letters the first record met in the backward walk wins, even one of mood 0.
    if (combo_count == 0) return r;
    if (action == DOWNATK || action == RUSH) {
      const int32_t upgrade = action == DOWNATK ? UPGRADE_DOWN_ATTACK : UPGRADE_RUSH_ATTACK;
      if (!(ai_controlled || e.is_flagged() || has_upgrade_type(upgrade))) continue;
      copy_times();
    }
    if (exact) return r;
    fallback = r;
  }
  return fallback;
}

// Answers without changing the unit, unlike find_anim_entry(). For codes outside the four listed,
// having a group is enough and no record is looked up, so set_action() may still find none.
bool Unit::can_set_action(int16_t code) const {
  if (!anim_group) return false;
  if (!one_of(code, {IDLE_T, ENGATK, DOWNATK, RUSH})) return true;
  if (code == ENGATK && prisoner) return false;
  for (int32_t r = anim_group->record_count(); r >= 1; --r) {
    const AnimGroupEntry& e = anim_group->records[size_t(r - 1)];
    // The mood must match exactly here, with neither the fallback to mood 0 nor the camp rule of
    // the search.
    if (e.action != code || e.jump != jump_flag || e.stance != stance || e.mood != mood) continue;
    // The energy must exceed the cost: with a cost of 10, exactly 10 is too little. A cheaper
    // record further down may still allow the rush.
    if (code == RUSH && !(energy_point > e.energy_cost)) continue;
    if (ai_controlled || e.is_flagged()) return true;
    if (code == DOWNATK) return has_upgrade_type(UPGRADE_DOWN_ATTACK);
    if (code == RUSH) return has_upgrade_type(UPGRADE_RUSH_ATTACK);
    return false;
  }
  return false;
}

bool Unit::can_take_command() const {
  // A zero time means there was no climb to wait for. Having left a ladder at 10000 with clb_idle
  // at 500, the unit refuses commands up to 10499 and takes them from 10500.
  if (climb_exit_time && climb_exit_time + uint32_t(unit_constants::clb_idle) > frame_clock.game_ms)
    return false;
  // Beyond idling and moving, the list takes in guarding, waiting at an engine, pushing and the
  // ladder idles. Attacks, hits and falls are absent, so they run on before a command is taken.
  return action == -1 ||
         one_of(action, {DEFAULT, IDLE,   IDLE2,   IDLE3,  IDLE_BAT, IDLEUP,   IDLEDN,   TIPTOE,  WALK,
                         RUN,     T_LEFT, T_RIGHT, MOVE_L, MOVE_R,   MOVE_B,   MOVE_FL,  MOVE_FR, MOVE_BL,
                         MOVE_BR, GUARD1, GUARD2,  GUARDR, SHTIDLE,  SHTIDLEC, SHTIDLEH, H_IDLE,  H_WALK,
                         H_BACK,  H_RUN,  PUSH,    PUSH2,  PUSH_L,   PUSH_R,   C_IDLE_A, C_IDLE_B});
}

// SHTIDLE, IDLE_T and CA_IDLE are not counted, so stop() still acts on a unit in one of them. A
// code added here makes stop() leave it alone and keeps it out of the water step.
bool Unit::is_idle() const {
  return one_of(action, {IDLE, IDLE2, IDLE3, IDLE_BAT, IDLEUP, IDLEDN, JATTBI, H_IDLE, C_IDLE_A, C_IDLE_B});
}

bool Unit::is_knocked_down() const {
  return one_of(action, {KNOCKDN, KNOCKDN2, KNOCKDN3});
}

bool Unit::is_strafing() const {
  // While an action is held, held_action is the one that counts, not the one now playing.
  return one_of(hold_flag ? held_action : action,
                {MOVE_L, MOVE_R, MOVE_B, MOVE_FL, MOVE_FR, MOVE_BL, MOVE_BR});
}

// ---- animation times -----------------------------------------------------------------------------

float Unit::animation_length() const {
  if (!actor || !anim_entry) return 0.0f;
  return record_length(anim_group, anim_entry);
}

float Unit::entry_animation_length(int32_t record) const {
  if (!actor || !record) return 0.0f;
  return record_length(anim_group, record);
}

float Unit::animation_time_left() const {
  const float length = animation_length();
  if (length <= 0.0f) return 0.0f;
  const uint32_t now = frame_clock.game_ms;
  // An idle's random delay puts its start ahead of the clock: all of it is left.
  if (int32_t(now - anim_start_time) < 0) return length;
  float played = float(now - anim_start_time);
  // A loop is measured within its current round: with a length of 400 and 1000 played, 200 are
  // left. Played once, the same animation would have 0 left.
  if (anim_loop) played = std::fmod(played, length);
  return played >= length ? 0.0f : length - played;
}

// ---- back to idle and knock-downs ----------------------------------------------------------------

void Unit::stop(uint8_t letter, int16_t flag) {
  // Picks the idle that suits what the unit rides, is ridden by or hangs on, and the first case
  // that applies ends the method. A unit already idle is left alone, so repeated calls do not
  // restart its animation.
  if (is_idle()) return;
  // The branch is taken on the number and not on the pointer, so a rider whose horse cannot be
  // found still gets the mounted idle.
  if (Unit* horse = live_unit(horse_recno); horse_recno) {
    set_action(H_IDLE, letter, flag);
    if (horse) horse->pick_idle_variant();
    return;
  }
  if (rider_recno) {
    pick_idle_variant();
    return;
  }
  if (cart_rider_recno) {
    // A cart that is up is first sent through IDLEDN and then straight to its idle, unlike a unit
    // on foot, which stays in IDLEDN.
    if (action == IDLEUP || action == UP) set_action(IDLEDN, letter, flag);
    set_action(unit_mode == 1 || unit_mode == 2 ? IDLE_BAT : IDLE, letter, flag);
    if (Unit* rider = live_unit(cart_rider_recno)) rider->set_action(CA_IDLE, letter, flag);
    return;
  }
  if (cart_recno) {
    set_action(CA_IDLE, letter, flag);
    if (Unit* cart = live_unit(cart_recno)) cart->set_action(IDLE, letter, flag);
    return;
  }
  if (ladder_item) {
    // The climbing moves are sorted by the ladder pose they rest in, A or B. A climbing action in
    // neither list is not interrupted.
    if (one_of(action, {C_IDLE_A, C_DN_BA, C_DN_CA, C_UP_BA, C_UP_SA}))
      set_action(C_IDLE_A, letter, flag);
    else if (one_of(action, {C_IDLE_B, C_DN_AB, C_DN_CB, C_UP_AB}))
      set_action(C_IDLE_B, letter, flag);
    return;
  }
  if (action == IDLEUP || action == UP) {
    set_action(IDLEDN, letter, flag);
    return;
  }
  if (one_of(action, {JATTBI, JATTACKB, IDLEDN})) return;
  // Unit modes 1 and 2 come before the bonds, so a tied prisoner in one of them still gets
  // IDLE_BAT.
  if (unit_mode == 1 || unit_mode == 2)
    set_action(IDLE_BAT, letter, flag);
  else if (prisoner && tied)
    set_action(IDLE_T, letter, flag);
  else
    set_action(IDLE, letter, flag);
}

void Unit::play_knockdown() {
  const UnitType* t = unit_res[unit_type];
  // A unit already down is not felled again. Riders, their mounts and climbers are left out, and
  // so are siege weapons and carts below.
  if (is_knocked_down() || !anim_group || horse_recno || rider_recno || ladder_item) return;
  if (t && (t->unit_class == CLASS_SIEGE_WEAPON || t->unit_class == CLASS_CART)) return;
  int32_t n = 1;
  if (anim_group->find_action(KNOCKDN2)) ++n;
  if (anim_group->find_action(KNOCKDN3)) ++n;
  const int32_t draw = misc.random(n);
  set_action(draw == 0 ? KNOCKDN : draw == 1 ? KNOCKDN2 : KNOCKDN3, 0, 1);
  // The doubling is done in 32 bits and capped: 20000 would become 40000, which does not fit the
  // field, and ends as 32767.
  accuracy = int16_t(std::min<int32_t>(accuracy * 2, INT16_MAX));
}

// ---- the body's motion ---------------------------------------------------------------------------

void Unit::set_body_velocity(float x, float y, float z) {
  // Without an actor or a body the call does nothing.
  CollisionObject* body = actor ? physis_sys.get(actor->collision) : nullptr;
  if (!body) return;
  body->current.velocity = D3DVECTOR{x, y, z};
  // gravity_level comes from the latest record search, so the action should be set before its
  // velocity.
  body->gravity_level = float(gravity_level);
  body->gravity_set = 1;
  // Purely horizontal motion leaves the airborne time as it was.
  if (z != 0.0f) airborne_time = frame_clock.game_ms;
}

void Unit::set_body_acceleration(float x, float y, float z) {
  // The collision world applies an acceleration as a force over the next tick.
  CollisionObject* body = actor ? physis_sys.get(actor->collision) : nullptr;
  if (body) body->set_motion(D3DVECTOR{x, y, z}, frame_clock.game_ms, 0);
}
