// The per-action update: once a frame a shown unit starts the animation of a new action, picks its
// idles, chains energy attacks, releases shots, stands up after a fall, climbs ladders and returns
// to idle when a one-shot animation has ended.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <numbers>

#include "data/item_res.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "items/item_array.h"
#include "items/throw_item_array.h"
#include "items/unit_equipment.h"
#include "models/actor.h"
#include "models/anim_def.h"
#include "physics/collision_object.h"
#include "physics/physis_sys.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace {

using namespace act;

bool one_of(int32_t code, std::initializer_list<int16_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// These are compared with the unit type's kind, to choose how long before the end of its animation
// a siege engine lets go of the shot.
constexpr int16_t KIND_CANNON = 4, KIND_FAUCONNEAU = 5, KIND_BOMBARD = 9, KIND_TREBUCHET = 10;
constexpr int16_t ITEM_CLASS_CROSSBOW = 12;
constexpr int32_t HERO_MODE_HOLDS_CAMERA = 3;
// Release times in ms of animation left.
constexpr float RELEASE_MS = 650.0f, RELEASE_ENGINE_MS = 1667.0f, RELEASE_CROSSBOW_MS = 1300.0f;
// A unit that is not controlled gets its ammunition in hand once this much of the loading
// animation is left; the controlled unit gets it only at the end.
constexpr float TAKE_ARROW_MS = 850.0f;
// The vertical part of the unit vector to the target, so 0.1 means about 5.7 degrees above the
// horizontal.
constexpr float HIGH_AIM = 0.1f;
constexpr int32_t IDLE_DELAY_STEPS = 5;
constexpr uint32_t IDLE_DELAY_STEP_MS = 200;
constexpr float DISMOUNT_STEP = 30.0f;
constexpr int32_t LADDER_RUNG = 22;

// A record number of 0 or less means no unit and gives null without touching the array.
Unit* live_unit(int32_t recno) {
  return recno > 0 ? unit_array[recno] : nullptr;
}

// Also gives null for a number past the end of the array or for a deleted record, so a number kept
// after its item has gone can be tested simply by the pointer.
Item* live_item(int32_t recno) {
  return recno > 0 && recno <= item_array.size() && !item_array.is_deleted(recno) ? item_array[recno]
                                                                                  : nullptr;
}

// The ladder heights of one climbing action: the default and those of three heroes.
struct LadderHeight {
  int16_t action;
  bool up;
  // The whole distance one playing of the action covers, whichever way it goes; hero_column()
  // picks the index.
  float heights[4];  // default, KORLEM, MIRVALD, BRUL_DE_KOVS
};
constexpr LadderHeight LADDER_HEIGHTS[] = {
    {C_DN_AB, false, {21.998f, 22.426f, 23.452f, 21.999f}},
    {C_DN_BA, false, {21.991f, 21.589f, 20.548f, 21.999f}},
    {C_DN_CA, false, {10.668f, 5.572f, 1.497f, 1.638f}},
    {C_DN_CB, false, {10.668f, 5.946f, 2.949f, 1.638f}},
    {C_UP_AB, true, {21.991f, 21.589f, 20.548f, 21.999f}},
    {C_UP_AC, true, {10.668f, 5.572f, 1.497f, 1.638f}},
    {C_UP_BA, true, {21.998f, 22.426f, 23.452f, 21.999f}},
    {C_UP_BC, true, {10.668f, 5.946f, 2.949f, 1.638f}},
};

const LadderHeight* ladder_height(int32_t code) {
  for (const LadderHeight& h : LADDER_HEIGHTS)
    if (h.action == code) return &h;
  return nullptr;
}

// The heroes' names are compared exactly, as the ladder placement does.
int hero_column(const UnitType* t) {
  // Without a type, or with another name, the default heights in column 0 apply.
  if (!t) return 0;
  if (std::strcmp(t->name, "KORLEM") == 0) return 1;
  if (std::strcmp(t->name, "MIRVALD") == 0) return 2;
  if (std::strcmp(t->name, "BRUL_DE_KOVS") == 0) return 3;
  return 0;
}

}  // namespace

// ---- starting an animation -----------------------------------------------------------------------

void Unit::start_animation(int32_t record, uint32_t, int32_t blend) {
  // Without an actor nothing is touched, not even the remembered record.
  if (!actor) return;
  // Starting the record that is still playing is ignored, so repeated calls do not throw it back
  // to its beginning. The hit reactions are exempt: a second blow during a flinch plays it afresh.
  if (record == anim_entry && animation_time_left() > 0.0f &&
      !one_of(action,
              {ATTACKED, ATTKED2, ATTKEDR, BATTKED, LATTKED, RATTKED, H_HITED, H_BHITED, H_LHITED, H_RHITED}))
    return;
  // The record is remembered before it is known to be playable. Each lookup below passes a null on
  // to the next, and the test before the hand items catches it.
  anim_entry = record;
  const AnimGroupEntry* entry = anim_group ? (*anim_group)[record] : nullptr;
  const AnimResEntry* anim = entry ? animation_res[entry->anim_entry] : nullptr;
  AnimDef* definition = anim ? anim->definition.get() : nullptr;

  const uint32_t now = frame_clock.game_ms;
  anim_start_time = now;
  // The defaults are a one-shot animation that blends in; the action families below override them.
  // The hand_ pair goes to the items held, the other to the body.
  int32_t loop = 0, default_blend = 1, hand_loop = 0, hand_blend = 1;
  const bool after_mount = one_of(prev_action, {H_MNT_L, H_MNT_R, H_DMNT_L, H_DMNT_R});
  if (one_of(action, {IDLE, IDLE_BAT, IDLE_T})) {
    loop = 1, hand_loop = 1, hand_blend = 1;
    // Blending is off after the actions that end by turning or re-placing the unit: mounting,
    // dismounting, the throw and the last step up a ladder.
    default_blend = after_mount || prev_action == THROW || prev_action == C_UP_CS ? 0 : 1;
  } else if (one_of(action, {TIPTOE, WALK, RUN, T_LEFT, T_RIGHT, MOVE_B})) {
    loop = 1, default_blend = 0, hand_loop = 1, hand_blend = 0;
  } else if (one_of(action, {H_IDLE, H_WALK, H_BACK, H_RUN, C_IDLE_A, C_IDLE_B, CA_IDLE, CA_RUN, CA_WALK})) {
    loop = 1, hand_loop = 1, hand_blend = 1;
    default_blend = after_mount ? 0 : 1;
  } else if (one_of(action, {PUSH, PUSH2, PUSH_L, PUSH_R})) {
    loop = 1, default_blend = 1, hand_loop = 1, hand_blend = 0;
  } else if (one_of(action, {H_MNT_L, H_MNT_R, H_DMNT_L, H_DMNT_R, C_DN_SC})) {
    loop = 0, default_blend = 0, hand_loop = 0, hand_blend = 0;
  }
  anim_loop = loop;
  // A caller's -1 asks for the family's default. Another value overrides the body's blend only;
  // the hand items keep hand_blend.
  if (blend == -1) blend = default_blend;

  // The idles start after a random delay, so that a crowd does not breathe in step.
  const bool controlled = recno != 0 && units_imports.controlled_unit() == recno;
  // Only the three idles are delayed, in whole steps of 200 ms, and the unit the player controls
  // starts at once.
  if (one_of(action, {IDLE, IDLE2, IDLE3}) && !controlled)
    anim_start_time += uint32_t(misc.random(IDLE_DELAY_STEPS)) * IDLE_DELAY_STEP_MS;

  // Without a definition no pose changes, but the record, start time and loop flag have been set
  // by now.
  if (!entry || !definition) return;
  // A held item that has an animation of its own plays the same action with the same start time,
  // random delay included, so it stays in step with the body. An item whose animation lacks the
  // action is left as it is.
  for (int16_t hand : {right_hand_item, left_hand_item}) {
    const Item* item = live_item(hand);
    AnimDef* item_animation = item && item->actor ? item->actor->animation : nullptr;
    if (item_animation && item_animation->find_action(entry->action_id) > 0)
      item->actor->set_action(item_animation, entry->action_id, anim_start_time, hand_loop, hand_blend,
                              float(entry->blend_ms));
  }
  actor->set_action(definition, entry->action_id, anim_start_time, loop, blend, float(entry->blend_ms));
}

// ---- the per-action update -----------------------------------------------------------------------

void Unit::update_action() {
  // Two tests are kept apart: `controlled` is the unit the player has selected, `hero` is that
  // unit while the AI does not steer it. Shooting goes by the first, the choice between the two
  // later tables by the second.
  const uint32_t now = frame_clock.game_ms;
  const UnitType* t = unit_res[unit_type];
  const int32_t controlled_recno = units_imports.controlled_unit();
  const bool controlled = recno != 0 && controlled_recno == recno;
  const bool hero = controlled && ai_controlled == 0;

  // A ladder that has gone under a climbing unit: it gets off where it stands.
  if (ladder_item && !live_item(ladder_item)) place_at_item(ladder_item, 0, 0);

  // A new action starts its animation; one without a record waits in the old pose.
  if (action_is_new) {
    // On a record of 0 action_is_new stays set, so the search is repeated at the next call and the
    // tables below do not run in the meantime.
    const int32_t record = find_anim_entry();
    if (!record) return;
    start_animation(record, now, -1);
    action_is_new = 0;
    // The tables wait for the next call, so that the new action is judged by its own animation.
    return;
  }

  // Both values are read once. A step further down that has already changed the action still tests
  // the animation that was playing when the call began.
  const float left = animation_time_left();
  const bool ended = left <= 0.0f;
  // Starts the animation of the action just set within this call and clears the flag, instead of
  // leaving the start to the action_is_new branch of a later call.
  auto restart = [&] {
    start_animation(find_anim_entry(), now, -1);
    action_is_new = 0;
  };
  auto stop_here = [&] { stop(0, 1); };
  // Closes the combo: the count goes to -1 and the window takes the moment at which this happened.
  auto lock_combo = [&] {
    combo_count = -1;
    combo_window = now;
  };
  auto has = [&](int16_t code) { return anim_group && anim_group->find_action(code) != 0; };

  // The aim of a shooter that is not the controlled unit: low or high.
  auto aim_stance = [&]() -> int16_t {
    // A target 300 away and 40 higher gives 40 / 302.7 = 0.13 and the high stance; 20 higher gives
    // 0.07 and the low one. A target at the same spot has length 0 and counts as low, which also
    // avoids the division.
    const Unit* target = live_unit(aim_unit);
    if (controlled || !target) return SHTIDLE;
    D3DVECTOR to = target->position - position;
    const float length = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    return length > 0.0f && to.z / length >= HIGH_AIM ? SHTIDLEH : SHTIDLE;
  };
  auto energy_chain = [&] {
    // Each energy attack leads to the next once it has ended. The next one needs a record in the
    // group and either a flagged entry or the unit's energy attack upgrade; otherwise the combo is
    // locked and the unit stops.
    if (!ended) return;
    const int16_t next = action == ENGATK ? ENGATK2 : action == ENGATK2 ? ENGATK3 : ENGATK4;
    const int32_t r = anim_group ? anim_group->find_action(next) : 0;
    const AnimGroupEntry* e = r ? (*anim_group)[r] : nullptr;
    if (e && (e->is_flagged() || upgrade_value(UPGRADE_ENERGY_ATTACK, nullptr) > 0)) {
      set_action(next, 0, 1);
      return;
    }
    lock_combo();
    stop_here();
  };
  auto stand_up = [&] {
    set_balance(100);
    set_action(STANDUP, 0, 1);
    guard_hit = 0;
  };

  // ---- every unit
  switch (action) {
    case IDLE: {
      float x = misc.random_unit_closed();
      // A cut scene makes the variants rarer: with a threshold of 0.2, the draw itself must be at
      // most 0.05 to pass after the multiplication.
      if (units_imports.cut_scene()) x *= 4.0f;
      // The draw is made only in the last 100 ms, so that a variant follows near the end of the
      // idle, and it is repeated on each call within that time.
      if (left <= 100.0f && anim_group && jump_flag == 0 && x <= unit_constants::idle_cc) {
        // The second draw prefers IDLE2 below 0.5 and IDLE3 from there on. If the group lacks the
        // preferred one the other is taken, but IDLE3 never while rider_recno is set.
        const float y = misc.random_unit_closed();
        int16_t variant = -1;
        if (y < 0.5f && has(IDLE2))
          variant = IDLE2;
        else if (y >= 0.5f && has(IDLE3) && !rider_recno)
          variant = IDLE3;
        else if (has(IDLE2))
          variant = IDLE2;
        else if (has(IDLE3) && !rider_recno)
          variant = IDLE3;
        if (variant >= 0) {
          set_action(variant, 0, 1);
          restart();
        }
      }
      break;
    }
    case IDLE2:
    case IDLE3:
      if (ended) {
        set_action(IDLE, 0, 1);
        restart();
      }
      break;
    case MOVE_L:
    case MOVE_R:
    case MOVE_B:
    case MOVE_FL:
    case MOVE_FR:
    case MOVE_BL:
    case MOVE_BR:
    case JUMP_B:
    case JUMP_R:
    case JUMP_L:
      // A unit with a rider is not stopped here when its step ends.
      if (!rider_recno && ended) reset_combo(), stop_here();
      break;
    case DOWN:
    case JATTBD:
      if (ended) reset_combo(), stop_here();
      // The return skips the later tables and the fall back to idle at the end of the function.
      return;
    case UP:
      // While jump_flag is 1 the rise passes into IDLEUP when it ends, and nothing further is done
      // in this call; with other values the later tables still run.
      if (jump_flag == 1) {
        if (ended) reset_combo(), set_action(IDLEUP, 0, 1);
        return;
      }
      break;
    case GUARD1:
    case GUARDR:
      // A guard has no end of its own here: it holds until something else sets another action.
      return;
    case GUARD2:
      if (ended) reset_combo(), stop_here();
      break;
    case SHTLOAD: {
      // The condition splits on `controlled` first. The empty-hand test belongs to the other units
      // alone, and keeps them from taking ammunition again on each call of the last 850 ms.
      if (controlled ? ended : left <= TAKE_ARROW_MS && !right_hand_item) {
        const int16_t ammo = equipment ? equipment->ammo_item_type() : 0;
        const Item* hand = live_item(right_hand_item);
        // Ammunition of the right type already in hand is kept; anything else is put away before a
        // new item is made.
        if (ammo && !(hand && hand->item_type == ammo)) {
          set_hand_item(0, 0, false, nullptr);
          ItemInfo* info = item_res.get(ammo);
          // The references move only when the type changes, and the new type's are taken before
          // the old type's are given back.
          if (ammo != ammo_type && info) {
            info->add_ref(1), info->add_ref(2);
            if (ItemInfo* old = item_res.get(ammo_type)) old->release(1), old->release(2);
            ammo_type = ammo;
          }
          const int32_t made = item_array.create(ammo);
          // If no item could be made the hand stays empty, and the test below keeps the unit from
          // going on to aim.
          if (Item* item = item_array[made]) {
            item->prepare();
            set_hand_item(int16_t(made), info ? info->attach_bone : 2, false, nullptr);
            if (controlled && item->actor) item->actor->set_visible(0);
          }
        }
      }
      if (!ended || !right_hand_item) break;
      // The next action is not set here for the controlled unit; for the hero the return to idle
      // at the end of the function can follow.
      if (controlled) {
        reset_combo();
        break;
      }
      const Item* left_item = live_item(left_hand_item);
      // A crossbow needs a second loading phase, SHTLOAD2, before the aim; other weapons go
      // straight to the stance.
      if (left_item && left_item->class_code == ITEM_CLASS_CROSSBOW) {
        attach_item_model(right_hand_item, 1);
        set_action(SHTLOAD2, 0, 1);
      } else {
        reset_combo();
        set_action(aim_stance(), 0, 1);
      }
      break;
    }
    case SHTLOAD2:
      if (ended) reset_combo(), set_action(aim_stance(), 0, 1);
      break;
    case SHTOUT:
    case SHTOUTH: {
      // The shot leaves on the first call at which the time left has fallen to the limit: with
      // 650, a frame with 660 ms left still waits and the next one with 643 shoots. A limit of 0
      // holds the trebuchet's shot until the animation has ended. The crossbow is tested last and
      // overrides the others.
      float release = RELEASE_MS;
      const Item* left_item = live_item(left_hand_item);
      const bool crossbow = !controlled && left_item && left_item->class_code == ITEM_CLASS_CROSSBOW;
      if (t && t->kind == KIND_TREBUCHET) release = 0.0f;
      if (t && (t->kind == KIND_CANNON || t->kind == KIND_BOMBARD || t->kind == KIND_FAUCONNEAU))
        release = RELEASE_ENGINE_MS;
      if (crossbow) release = RELEASE_CROSSBOW_MS;
      // The item in hand is what makes the shot happen once: the hand is emptied below, so later
      // calls under the same limit find nothing to release.
      if (const Item* hand = live_item(right_hand_item); hand && left <= release) {
        if (!controlled) update_aim_direction();
        const int16_t ammo = equipment ? equipment->ammo_item_type() : 0;
        // The controlled unit shoots what its equipment names, the others what they hold.
        const ItemInfo* shot = item_res[controlled ? ammo : hand->item_type];
        throw_item_array.add(recno, shot ? shot->type_code : 0);
        const D3DVECTOR offset = crossbow ? D3DVECTOR{5.337f, 0.0f, 7.5f} : D3DVECTOR{0.0f, 0.0f, 0.0f};
        // The throw added above is launched with the hand's record number, so the hand may be
        // emptied only afterwards.
        throw_item_array.launch_pending(recno, right_hand_item, aim_point, offset);
        set_hand_item(0, 0, false, nullptr);
      }
      if (ended) {
        reset_combo();
        // The trebuchet plays a follow-up action before it stops; all others stop right after the
        // shot.
        if (t && t->kind == KIND_TREBUCHET) {
          set_action(SHTOUT2, 0, 1);
        } else {
          stop_here();
          restart();
        }
      }
      break;
    }
    case SHTOUT2:
      if (ended) reset_combo(), stop_here(), restart();
      break;
    case SHTIDLE:
      if (ended) {
        reset_combo();
        // Other units shoot as soon as the aiming animation ends; the controlled unit is not made
        // to shoot here.
        if (!controlled) set_action(SHTOUT, 0, 1);
      }
      return;
    case SHTIDLEH:
      if (ended) {
        reset_combo();
        if (!controlled) set_action(SHTOUTH, 0, 1);
      }
      break;
    case STOP:
    case STOP_B:
      if (ended) {
        set_body_velocity(0.0f, 0.0f, 0.0f);
        stop_here();
        restart();
      }
      break;
    case H_STOP_B:
    case H_STOP:
      if (ended) set_action(H_IDLE, 0, 1), restart();
      break;
    case H_MNT_L:
    case H_MNT_R:
      if (ended) {
        // The rider takes over the horse's direction. move_angle holds the same angle in degrees
        // and has to be changed together with facing.
        if (const Unit* horse = live_unit(horse_recno)) {
          facing = horse->facing;
          move_angle = facing * float(180.0 / std::numbers::pi);
        }
        mount_state_a = 1;
        if (units_imports.control_mode() == HERO_MODE_HOLDS_CAMERA) units_imports.hold_camera_heading(1);
        stop_here();
        restart();
      }
      break;
    case H_DMNT_L:
    case H_DMNT_R:
      if (ended) {
        const bool to_left = action == H_DMNT_L;
        // The collision body is switched off before the unit is moved.
        if (actor->collision > 0) physis_sys.set_active(actor->collision, 0);
        D3DMATRIX m;
        actor->get_world_matrix(m);
        // The rider is set 30 units to one side along the second row of the actor's world matrix,
        // with the sign choosing the side.
        const float side = to_left ? DISMOUNT_STEP : -DISMOUNT_STEP;
        set_position(position.x + m.m[1][0] * side, position.y + m.m[1][1] * side,
                     position.z + m.m[1][2] * side);
        // Left turns by -90 degrees and right by -270, which is the same direction as +90. The
        // result is not wrapped: a facing of 1.0 becomes -0.57 on the left and -3.71 on the right.
        const float turn = to_left ? -float(std::numbers::pi / 2) : -float(3 * std::numbers::pi / 2);
        facing += turn;
        move_angle = facing * float(180.0 / std::numbers::pi);
        // The collision shape goes back to the unit type's own volumes, and reshape_pending is set
        // once they are in place.
        if (t) {
          actor->shape_kind = t->shape;
          std::copy(std::begin(t->sphere), std::end(t->sphere), actor->sphere);
          std::copy(std::begin(t->cylinder), std::end(t->cylinder), actor->cylinder);
          actor->box.min = D3DVECTOR{t->box[0], t->box[1], t->box[2]};
          actor->box.max = D3DVECTOR{t->box[3], t->box[4], t->box[5]};
        }
        mount_state_b = 1;
        if (units_imports.control_mode() == HERO_MODE_HOLDS_CAMERA) units_imports.hold_camera_heading(1);
        // A unit that is dead by the time it is off the horse goes on to die instead of stopping.
        if (is_dead())
          set_action(DIE, 0, 1);
        else
          stop_here();
        restart();
        reshape_pending = 1;
      }
      break;
    default:
      break;
  }

  // ---- computer-driven units
  if (!hero) {
    // This table ends in a return, so the final return to idle does not apply here: an action that
    // should end needs a case that names what follows.
    switch (action) {
      case ENGATK:
      case ENGATK2:
      case ENGATK3:
        energy_chain();
        break;
      case ENGATK4:
      case DOWNATK:
      case RUSH:
        if (ended) lock_combo(), stop_here();
        break;
      case ATTACKED:
      case ATTKED2:
        if (ended) {
          // The recovery animation is optional; a group without it goes straight to the stop.
          if (has(ATTKEDR))
            set_action(ATTKEDR, 0, 1);
          else
            reset_combo(), stop_here();
        }
        break;
      case ATTKEDR:
      case BATTKED:
      case LATTKED:
      case RATTKED:
      case STANDUP:
      case H_HITED:
      case H_BHITED:
      case H_LHITED:
      case H_RHITED:
        if (ended) reset_combo(), stop_here();
        break;
      case DNATKED:
      case KNOCKDN:
      case KNOCKDN2:
      case KNOCKDN3:
      case H_DROP:
        if (ended) {
          reset_combo();
          // The time on the ground runs only after the falling animation has ended, and the unit
          // waits until it is below 0. With 100 ms and frames of 40 ms it goes 60, 20, -20 and
          // acts on the third call.
          fallen_time -= frame_clock.game_elapsed_ms;
          if (fallen_time >= 0) break;
          set_balance(100);
          if (is_dead()) {
            // The dying pose is not restarted: the unit dies where it lies.
            prev_action = action;
            action = DIE;
            // With the flag cleared, the branch for new actions does not start an animation for
            // DIE.
            action_is_new = 0;
          } else {
            stand_up();
          }
        }
        break;
      case THROWN:
        if (ended) {
          reset_combo();
          // A dead unit is left lying; a living one gets the cylinder shape before it stands up.
          if (!is_dead()) {
            actor->shape_kind = Actor::SHAPE_CYLINDER;
            set_balance(100);
            set_action(STANDUP, 0, 1);
          }
        }
        break;
      case C_DN_AB:
      case C_DN_BA:
      case C_DN_CA:
      case C_DN_CB:
      case C_UP_AB:
      case C_UP_BA:
      case C_UP_SA:
        if (ended) reset_combo(), stop_here();
        break;
      case C_DN_AS:
        if (ended) reset_combo(), place_at_item(ladder_item, 0, 0), stop_here();
        break;
      case C_DN_SC:
        if (ended) reset_combo(), set_action(C_DN_CA, 0, 1);
        break;
      case C_UP_AC:
      case C_UP_BC:
        if (ended) reset_combo(), set_action(C_UP_CS, 0, 1);
        break;
      case C_UP_CS:
        if (ended) reset_combo(), place_at_item(ladder_item, 0, 1), stop_here(), restart();
        break;
      default:
        break;
    }
    return;
  }

  // ---- the player's hero
  if (anim_loop || combo_step == 1) return;
  // The table below locks the combo for both actions, so combo_count ends at -1 whatever the reset
  // leaves.
  if (ended && (action == ATTACK || action == JATTACKB)) reset_combo();
  const int16_t ended_action = action;
  switch (action) {
    case CHAIN:
    case ATTACK:
    case JATTACKB:
    case DOWNATK:
      if (ended) lock_combo();
      break;
    case ENGATK:
    case ENGATK2:
    case ENGATK3:
      energy_chain();
      break;
    case ENGATK4:
    case RUSH:
      if (ended) lock_combo(), stop_here();
      break;
    case DNATKED:
    case KNOCKDN:
    case KNOCKDN2:
    case KNOCKDN3:
    case H_DROP:
      fallen_time -= frame_clock.game_elapsed_ms;
      // The hero rises as soon as the fall has ended, without waiting for fallen_time to run out
      // as the other units do.
      if (ended && !is_dead()) stand_up();
      break;
    case THROW:
      if (ended) {
        combo_count = -1;
        // The throw ends with the unit turned by half a circle, in radians and degrees alike, each
        // brought back under a full turn. A facing of 4.0 becomes 7.14 and then 0.86; the matching
        // 229.2 degrees become 49.2.
        facing += float(std::numbers::pi);
        if (facing > float(2 * std::numbers::pi)) facing -= float(2 * std::numbers::pi);
        move_angle += 180.0f;
        if (move_angle > 360.0f) move_angle -= 360.0f;
      }
      break;
    case C_DN_AB:
    case C_DN_BA:
    case C_DN_CA:
    case C_DN_CB:
    case C_UP_AB:
    case C_UP_BA:
    case C_UP_AC:
    case C_UP_BC: {
      const LadderHeight* h = ladder_height(action);
      const float duration = animation_length();
      // An action of no length climbs nothing: the step would otherwise be taken at once.
      if (h && duration > 0.0f) {
        const float height = h->heights[hero_column(t)];
        // The frame's share of the climb: 21.998 over 1000 ms gives about 0.35 for a frame of 16
        // ms.
        float step = height / duration * float(frame_clock.elapsed_ms);
        D3DVECTOR p = position;
        if (h->up) {
          // climb_reserved is the height at which the action began, so a long frame cannot carry
          // the hero past its end. Starting at 100 with a height of 21.991, a hero at 121.8 moves
          // by 0.191 at most. The inner limit of 0 prevents a step backwards when he is already
          // beyond it.
          step = std::min(step, std::max(0.0f, climb_reserved + height - p.z));
          p.z += step;
        } else {
          step = std::min(step, std::max(0.0f, p.z - (climb_reserved - height)));
          p.z -= step;
        }
        set_position(p.x, p.y, p.z);
      }
      if (ended) {
        reset_combo();
        if (action == C_UP_AC || action == C_UP_BC) {
          set_action(C_UP_CS, 0, 1);
          // The place reached becomes the new reference for the last step off the ladder.
          ladder_reserved[0] = position.x;
          ladder_reserved[1] = position.y;
          climb_reserved = position.z;
        } else {
          stop_here();
        }
      }
      break;
    }
    case C_DN_AS:
      if (ended) reset_combo(), place_at_item(ladder_item, 0, 0), stop_here();
      break;
    case C_DN_SC:
      if (ended) {
        reset_combo();
        const Item* ladder = live_item(ladder_item);
        const ItemInfo* info = ladder ? item_res[ladder->item_type] : nullptr;
        // The number of whole rungs decides which half of the climbing cycle comes first: a height
        // of 88 gives 4 and C_DN_CA, 110 gives 5 and C_DN_CB. A ladder that is gone counts as 0
        // rungs and so as even.
        const int32_t rungs = info ? info->height / LADDER_RUNG : 0;
        set_action(rungs % 2 == 0 ? C_DN_CA : C_DN_CB, 0, 1);
      }
      break;
    case C_UP_CS:
      if (ended) reset_combo(), place_at_item(ladder_item, 0, 1), stop_here(), restart();
      break;
    case C_UP_SA:
      if (ended) reset_combo(), stop_here();
      break;
    default:
      break;
  }
  // Back to idle, unless the table above has already set what follows.
  if (ended && action == ended_action && !ladder_item &&
      !one_of(action, {IDLEUP, IDLEDN, JATTBD, JATTBI, ENGATK2, ENGATK3, ENGATK4})) {
    stop_here();
    // The throw has just turned the unit around, so the idle starts in this same call rather than
    // showing the old pose in the new direction.
    if (ended_action == THROW) restart();
  }
}
