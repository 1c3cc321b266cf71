// Ladders: finding one near the unit or ahead of it, getting on at the foot or the top, each climbing
// step and getting off, with the placement values that make each hero's model meet the rungs.
#include "units/unit_ladder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "data/item_res.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "items/gate.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"
#include "items/unit_equipment.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "physics/physis_sys.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

using namespace act;

namespace {

// Moves a unit onto, along and off ladders, and picks the item a unit can interact with.
// place_at_item is the way on and off: it checks the request, then hands over to take_ladder or
// leave_ladder. In between, climb_up_step and climb_down_step start the climbing actions one at a
// time. The link is ladder_item, zero while off a ladder; the climbing steps look it up anew
// through ladder_of, so a ladder deleted meanwhile turns up as null and the unit is taken off.
constexpr float NEAR_LADDER = 100.0f, AHEAD_LADDER = 90.0f;
constexpr float OFF_AT_FOOT_STEP = 30.0f;
constexpr float AT_FOOT_EPSILON = 0.0001f;
// A gate of another nation whose type's main effect is this one is never opened from behind.
constexpr int32_t GATE_UNOPENED_EFFECT = 5;

// Zero, a number out of range, a deleted record and an item of another class all come back as
// null, so callers have one test to make.
Item* ladder_of(int32_t recno) {
  Item* item =
      recno > 0 && recno <= item_array.size() && !item_array.is_deleted(recno) ? item_array[recno] : nullptr;
  return item && item->class_code == ladder::ITEM_CLASS ? item : nullptr;
}

// An item type without a record gives height 0, which puts the top at the foot.
float ladder_height(const Item& ladder) {
  const ItemInfo* info = item_res[ladder.item_type];
  return info ? float(info->height) : 0.0f;
}

// The first row of the rotation matrix serves as the forward direction. Angles are in radians.
D3DVECTOR forward_of(float heading, float pitch, float roll) {
  D3DMATRIX m;
  matrix_rotation_angles(m, heading, pitch, roll);
  return {m.m[0][0], m.m[0][1], m.m[0][2]};
}

D3DVECTOR ladder_axis(const Item& ladder) {
  return forward_of(ladder.heading, ladder.pitch, ladder.roll);
}

float dot(const D3DVECTOR& a, const D3DVECTOR& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

float span(const D3DVECTOR& v) {
  return std::sqrt(dot(v, v));
}

// The unit's body faces along its facing.
D3DVECTOR body_forward(const Unit& u) {
  return forward_of(u.get_facing(), 0.0f, 0.0f);
}

}  // namespace

namespace ladder {

// A null or unknown name gets the default. The reference is to static storage, so callers may keep
// it.
const HeroPlacement& placement_for(const char* type_name) {
  static constexpr HeroPlacement DEFAULT{"", 22.405f, 66.877f, {10.668f, 10.668f}, 66.886f, 45.201f, 5.0f};
  static constexpr HeroPlacement HEROES[] = {
      {"KORLEM", 33.754f, 78.083f, {5.572f, 5.946f}, 80.073f, 43.754f, 4.5f},
      {"MIRVALD", 22.761f, 83.589f, {3.097f, 2.949f}, 83.589f, 42.761f, 4.5f},
      {"BRUL_DE_KOVS", 22.761f, 85.0f, {1.638f, 1.638f}, 85.0f, 37.687f, 4.5f},
  };
  if (type_name)
    for (const HeroPlacement& h : HEROES)
      if (std::strcmp(h.type_name, type_name) == 0) return h;
  return DEFAULT;
}

}  // namespace ladder

namespace {

const ladder::HeroPlacement& placement_of(const Unit& u) {
  const UnitType* t = unit_res[u.unit_type];
  return ladder::placement_for(t ? t->name : nullptr);
}

}  // namespace

// Returns the first ladder in reach, counting down from the end of the array, which need not be
// the nearest. at_foot becomes 1 for the foot, 0 for the top and -1 when nothing is found. The
// foot is tested first, so it wins when both ends are in reach.
int32_t Unit::find_interact_item_near(int16_t& at_foot) const {
  at_foot = -1;
  for (int32_t n = modify_item_array.size(); n >= 1; --n) {
    const Item* item = modify_item_array.is_deleted(n) ? nullptr : modify_item_array[n];
    if (!item || item->class_code != ladder::ITEM_CLASS) continue;
    const D3DVECTOR foot = item->position;
    if (span(foot - position) <= NEAR_LADDER) {
      at_foot = 1;
      return item->recno;
    }
    const D3DVECTOR top{foot.x, foot.y, foot.z + ladder_height(*item)};
    if (span(top - position) <= NEAR_LADDER) {
      at_foot = 0;
      return item->recno;
    }
  }
  return 0;
}

// A ladder that fits is returned at once, even if a nearer item was already found, and its reach
// is AHEAD_LADDER whatever the range. Other items compete on distance, and the result is 0 when
// none qualifies.
int32_t Unit::find_interact_item(int32_t range) const {
  const D3DVECTOR forward = body_forward(*this);
  float best = float(range);
  int32_t found = 0;
  for (int32_t n = modify_item_array.size(); n >= 1; --n) {
    Item* item = modify_item_array.is_deleted(n) ? nullptr : modify_item_array[n];
    if (!item) continue;
    const bool is_ladder = item->class_code == ladder::ITEM_CLASS;
    // A switch is worked by interaction whatever trigger it sends on.
    if (!is_ladder && !(item->trigger_mask & Item::TRIGGER_INTERACT) &&
        item->class_code != ItemArray::CLASS_SWITCH)
      continue;
    const Gate* gate =
        item->class_code == ItemArray::CLASS_GATE ? static_cast<Gate*>(item->as_gate()) : nullptr;
    // Another nation's item only when it is a ladder, or a gate that can be broken and that the
    // unit comes to from behind.
    if (item->nation != 0 && item->nation != nation_recno && !is_ladder) {
      if (!gate || gate->max_hit_points <= 0) continue;
      const ItemInfo* type = item_res[item->item_type];
      if (type && type->main_effect == GATE_UNOPENED_EFFECT) continue;
      // The bearing is in degrees as seen from the gate: anything strictly between -90 and 90 is
      // its front, so exactly 90 still counts as behind.
      const float bearing = item->angle_to(position);
      if (bearing > -90.0f && bearing < 90.0f) continue;
    }
    // A gate at rest; one that needs a key only while it is closed.
    if (gate && gate->state != Gate::CLOSED && (gate->state != Gate::OPEN || gate->needs_key)) continue;
    if (is_ladder) {
      if (ladder_item) continue;
      const D3DVECTOR axis = ladder_axis(*item);
      const D3DVECTOR from_foot = position - item->position;
      // At the foot the unit must stand on the side the ladder's axis points to and face against
      // that axis; at the top both signs turn round. place_at_item asks for the same signs before
      // it lets the unit on.
      if (span(from_foot) <= AHEAD_LADDER && dot(axis, from_foot) >= 0.0f && dot(axis, forward) <= 0.0f)
        return item->recno;
      const D3DVECTOR top{item->position.x, item->position.y, item->position.z + ladder_height(*item)};
      const D3DVECTOR from_top = position - top;
      if (span(from_top) <= AHEAD_LADDER && dot(axis, from_top) <= 0.0f && dot(axis, forward) > 0.0f)
        return item->recno;
      continue;
    }
    const float distance = span(item->position - position);
    // The height difference is cut to a whole number and compared with a whole-number third of the
    // range: with range 100 the limit is 33, so a rise of 33.9 still passes.
    const int32_t rise = std::abs(int32_t(item->position.z - position.z));
    if (distance <= best && rise <= range / 3) {
      best = distance;
      found = item->recno;
    }
  }
  return found;
}

// A nonzero take gets on, zero gets off. When getting on, a nonzero end means the foot and zero
// the top. When getting off, 1 is the top, 2 steps back from the foot, and any other value keeps x
// and y and drops to the ladder's base height. Returns 1 if the unit was moved, 0 if the request
// did not apply.
int32_t Unit::place_at_item(int32_t item, int32_t take, int32_t end) {
  Item* ladder = ladder_of(item);
  CollisionObject* body = actor && actor->collision ? physis_sys.get(actor->collision) : nullptr;
  // Off a ladder that has gone: the unit gets off where it stands.
  if (!take && ladder_item && !ladder && actor) {
    leave_ladder(position, body);
    // The climbing idles count as idle: the unit is put on its feet.
    if (action == C_IDLE_A || action == C_IDLE_B)
      set_action(unit_mode == 1 || unit_mode == 2 ? IDLE_BAT : IDLE, 0, 1);
    else
      stop(0, 1);
    return 1;
  }
  if (!ladder || !actor) return 0;
  const D3DVECTOR axis = ladder_axis(*ladder);
  const D3DVECTOR forward = body_forward(*this);
  if (take && !ladder_item) {
    const D3DVECTOR offset = position - ladder->position;
    const bool fits = end ? dot(axis, offset) >= 0.0f && dot(axis, forward) <= 0.0f
                          : dot(axis, offset) <= 0.0f && dot(axis, forward) > 0.0f;
    if (!fits) return 0;
    take_ladder(item, int16_t(end));
    ladder_item = item;
    return 1;
  }
  // Getting off an existing ladder needs a collision body; without one the unit stays linked and
  // the call returns 0.
  if (!take && ladder_item && body) {
    const ladder::HeroPlacement& hero = placement_of(*this);
    D3DVECTOR p = position;
    if (end == 2) {
      p = p - forward * OFF_AT_FOOT_STEP;
    } else if (end == 1) {
      p.z += hero.rise_off_top;
      p = p + forward * hero.step_off_top;
    } else {
      p.z = ladder->position.z;
    }
    leave_ladder(p, body);
    return 1;
  }
  return 0;
}

// The position is set first because the floor snap works from the new place. Clearing ladder_item
// is what ends the climb for the other methods.
void Unit::leave_ladder(const D3DVECTOR& at, CollisionObject* body) {
  set_position(at.x, at.y, at.z);
  // The body takes its shape again and the floor under its new place (the wall walk at the top).
  if (body) {
    physis_sys.update_shape(body->handle, body->mass, body->kind, 0, body->material, 1);
    physis_sys.snap_to_floor(body->handle);
  }
  if (recno != 0 && units_imports.controlled_unit() == recno) units_imports.leave_common();
  ladder_item = 0;
  ladder_state = 0;
  climb_exit_time = frame_clock.game_ms;
  // Weapons come back from the equipment entries; a hand with no entry or a zero type is left
  // alone.
  for (int hand = 0; hand < 2; ++hand)
    if (const ItemEntry* e = equipment ? equipment->hand_item(hand) : nullptr; e && e->type)
      take_hand_weapon(hand, e->type);
  reshape_pending = 1;
}

void Unit::take_ladder(int32_t item, int16_t at_foot) {
  const Item* ladder = ladder_of(item);
  if (!ladder) return;
  if (actor && actor->collision) physis_sys.set_active(actor->collision, 0);
  // The unit faces against the ladder's axis, half a turn from its heading. A negative result is
  // wrapped by one turn: heading 1.0 gives -2.14, then 4.14, and move_angle becomes about 237.3
  // degrees.
  float heading = ladder->heading - float(std::numbers::pi);
  if (heading < 0.0f) heading += float(2 * std::numbers::pi);
  set_facing(heading);
  move_angle = heading * float(180.0 / std::numbers::pi);
  const ladder::HeroPlacement& hero = placement_of(*this);
  const D3DVECTOR d = ladder_axis(*ladder);
  D3DVECTOR p = ladder->position + d * hero.distance_on;
  if (!at_foot) {
    ladder_state = 1;
    // Whether the rung count is even or odd picks the extra drop, so hands and feet meet the rungs
    // from the top as well. For KORLEM on a ladder 200 high, 200 / 22 is 9, odd, and the unit
    // starts 200 - 78.083 - 5.946 = 115.971 above the foot.
    const int32_t rungs = int32_t(ladder_height(*ladder)) / ladder::RUNG;
    p.z = ladder->position.z + ladder_height(*ladder) - hero.drop_on_top - hero.extra_drop[rungs % 2];
  }
  set_position(p.x, p.y, p.z);
  // Keeps the point where the climbing action starts; both climbing steps refresh it the same way.
  ladder_reserved[0] = p.x;
  ladder_reserved[1] = p.y;
  climb_reserved = p.z;
  set_action(at_foot ? C_UP_SA : C_DN_SC, 0, 1);
  set_hand_item(0, 0, false, nullptr);
  set_hand_item(0, 0, true, nullptr);
}

// Starts an action only from one of the two climbing idles, so a call during another action just
// refreshes the stored position. The ordinary steps go AB from idle A and BA from idle B.
void Unit::climb_up_step() {
  const Item* ladder = ladder_of(ladder_item);
  if (!ladder) {
    place_at_item(ladder_item, 0, 0);
    return;
  }
  ladder_reserved[0] = position.x;
  ladder_reserved[1] = position.y;
  climb_reserved = position.z;
  const float top = ladder->position.z + ladder_height(*ladder);
  // The last climb starts once the remaining height fits in the hero's last rungs. The default of
  // 5 rungs is 110 units, so on a ladder 220 high it starts from 110 above the foot; at 4.5 rungs,
  // 99 units, it starts from 121.
  const bool last = float(ladder::RUNG) * placement_of(*this).last_climb_rungs + position.z >= top;
  if (action == C_IDLE_A)
    set_action(last ? C_UP_AC : C_UP_AB, 0, 1);
  else if (action == C_IDLE_B)
    set_action(last ? C_UP_BC : C_UP_BA, 0, 1);
}

void Unit::climb_down_step() {
  const Item* ladder = ladder_of(ladder_item);
  if (!ladder) {
    place_at_item(ladder_item, 0, 0);
    return;
  }
  ladder_reserved[0] = position.x;
  ladder_reserved[1] = position.y;
  climb_reserved = position.z;
  // The small margin absorbs float error at the foot. This test comes first and does not look at
  // the current idle.
  if (ladder->position.z + AT_FOOT_EPSILON >= position.z)
    set_action(C_DN_AS, 0, 1);
  else if (action == C_IDLE_A)
    set_action(C_DN_AB, 0, 1);
  else if (action == C_IDLE_B)
    set_action(C_DN_BA, 0, 1);
}

// Clears only the link and the ladder state. Position, hands and body are not touched here, unlike
// in leave_ladder.
void Unit::check_ladder_link() {
  if (!ladder_item || ladder_of(ladder_item)) return;
  const UnitType* t = unit_res[unit_type];
  error_reporter.warn("Unit %d (%s): its ladder, item %d, is no ladder of this game; it stands on the ground",
                      int(recno), t ? t->name : "no type", int(ladder_item));
  ladder_item = 0;
  ladder_state = 0;
}
