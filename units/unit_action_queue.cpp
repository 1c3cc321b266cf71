/*
 * Carries out a unit's orders one at a time. add keeps the waiting orders sorted by priority;
 * process removes expired ones, lets a higher priority replace the current order when the playing
 * animation allows it, and hands the current order to the handler of its type. A handler runs
 * again on later passes until the type becomes NONE, so its progress lives in the unit's action
 * code and in parameters it rewrites. finish applies the type's end rule before clearing it, drop
 * does not. The tests at the end tell whether a unit is about to be hit or may start a special
 * attack.
 */
#include "units/unit_action_queue.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/place.h"
#include "game/place_array.h"
#include "game/trigger_system.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "nations/nation_array.h"
#include "physics/track_res.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

using namespace act;

namespace {

// Radians in one degree: facings are divided by it to get degrees, and angles in degrees are
// multiplied by it before cos and sin.
constexpr float DEG = float(std::numbers::pi / 180.0);

bool one_of(int16_t code, std::initializer_list<int16_t> codes) {
  for (int16_t c : codes)
    if (c == code) return true;
  return false;
}

// An action is still good at the very millisecond of its expiry and has expired one millisecond
// later.
bool expired(const UnitAction& a) {
  return a.expiry < frame_clock.game_ms;
}

// While one of these plays, process removes expired orders but calls no handler.
bool helpless(const Unit& u) {
  return one_of(u.action, {DNATKED, STANDUP, KNOCKDN, KNOCKDN2, KNOCKDN3, H_DROP});
}

// Takes the whole range of codes, so no other action may be numbered between ENGATK and ENGATK4.
bool energy_attacking(const Unit& u) {
  return u.action >= ENGATK && u.action <= ENGATK4;
}

bool ready(const Unit& u) {
  return u.is_idle() && !u.is_attack_action();
}

bool anim_ended(const Unit& u) {
  return u.animation_time_left() <= 0.0f;
}

// Number 0 or one above 0x7FFF gives null without a lookup, so handlers can pass a raw parameter.
// A dead unit is null here but not from existing, which matters where a body still counts.
Unit* live(int32_t recno) {
  Unit* u = recno > 0 && recno <= 0x7FFF ? unit_array[recno] : nullptr;
  return u && !u->is_dead() ? u : nullptr;
}

Unit* existing(int32_t recno) {
  return recno > 0 && recno <= 0x7FFF ? unit_array[recno] : nullptr;
}

Item* existing_item(int32_t recno) {
  return recno > 0 && recno <= 0x7FFF ? item_array[recno] : nullptr;
}

const UnitType* type_of(const Unit& u) {
  return unit_res[u.unit_type];
}

// Clearing the first letter is enough: combo_attack reads only as many letters as combo_count
// gives, and down_attack looks at the first one alone.
void reset_combo(Unit& u) {
  u.combo_count = 0;
  u.combo_letters[0] = 0;
}

void stop(Unit& u) {
  u.stop(0, 0);
}

void clear_path(Unit& u) {
  u.reset_path();
  u.wait_count = u.wait_limit;
}

// The three conditions share one doubling: a rider whose update_tier is 2 gets twice reach_dt, not
// four times.
float reach_distance(const Unit& u) {
  const UnitType* t = type_of(u);
  float d = float(unit_constants::reach_dt);
  if (u.horse_recno || (t && t->unit_class == UNIT_SIEGE_WEAPON) || u.update_tier > 1) d *= 2.0f;
  return d;
}

// A rider is measured from its horse, and from its own position if the horse's record is gone.
D3DVECTOR body_position(const Unit& u) {
  if (const Unit* horse = existing(u.horse_recno)) return horse->position;
  return u.position;
}

// Height is left out and no root is taken, so the result must be compared with a squared length.
float flat_distance_sq(const D3DVECTOR& a, const D3DVECTOR& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

bool within_reach(const Unit& u, const D3DVECTOR& goal) {
  const float r = reach_distance(u);
  return flat_distance_sq(body_position(u), goal) <= r * r;
}

// 2250000 is 1500 squared: only a unit ranked above RANK_CAVALRY with a goal at least that far
// away gets the larger limit.
int32_t search_limit(const Unit& u, const D3DVECTOR& goal) {
  return u.rank > RANK_CAVALRY && flat_distance_sq(u.position, goal) >= 2250000.0f ? 1000 : 500;
}

// Moves with the leader-following permission; the permission lasts only while following still helps.
uint8_t move_following(Unit& u, UnitAction& a, const D3DVECTOR& goal, int32_t limit) {
  const uint8_t r = u.move_to(goal.x, goal.y, goal.z, limit, a.p5 != 0 ? 1 : 0, static_cast<int16_t>(a.p6));
  const Unit* leader = live(a.p6);
  // Result 3 alone is not enough: the leader must be alive and either have no queue or be running
  // FOLLOW_FORMATION itself. Once p5 is cleared, no handler sets it again for this action.
  const bool keep =
      r == 3 && leader &&
      (!leader->action_queue || leader->action_queue->current.type == UnitAction::FOLLOW_FORMATION);
  if (!keep) a.p5 = 0;
  return r;
}

// The group's record of the action for the unit's jump flag, stance and mood, with these combo
// letters when given.
const AnimGroupEntry* entry_for(const Unit& u, int16_t code, const char* letters) {
  if (!u.anim_group) return nullptr;
  // The first match wins, so the order of the records matters. A stance or mood of -1 fits any
  // unit, while the letters must agree as a whole: "AB" does not match a record for "ABC".
  for (const AnimGroupEntry& e : u.anim_group->records) {
    if (e.action != code || e.jump != u.jump_flag) continue;
    if (e.stance != -1 && e.stance != u.stance) continue;
    if (e.mood != -1 && e.mood != u.mood) continue;
    if (letters && std::strcmp(e.combo, letters) != 0) continue;
    return &e;
  }
  return nullptr;
}

bool has_entry(const Unit& u, int16_t code) {
  return entry_for(u, code, nullptr) != nullptr;
}

// The chain time of the playing record has passed (a unit without a body chains at once).
bool chain_time_passed(const Unit& u) {
  if (!u.actor) return true;
  // Widened to 64 bits so that a start time ahead of the clock gives a negative difference and not
  // a huge unsigned one.
  return int64_t{frame_clock.game_ms} - int64_t{u.anim_start_time} >= int64_t{u.combo_time_1};
}

float heading_degrees(const Unit& u) {
  // fmod keeps the sign of its first argument, so a facing of -90 degrees stays -90 and is then
  // raised to 270.
  float d = std::fmod(u.facing / DEG, 360.0f);
  return d < 0.0f ? d + 360.0f : d;
}

// A percentage, 100 being the full cost: with 80, a cost of 50 becomes 40.
int32_t ep_consume_percent(const Unit& u) {
  return u.equipment ? u.equipment->stat_bonus(UnitEquipment::EP_CONSUME, u.recno) : 100;
}

// Asks from the unit's side, while hero_sees_enemy asks from the hero's; the two can differ when
// hostility is one-sided.
bool hostile_to_hero(const Unit& u) {
  const int32_t hero = units_imports.controlled_unit();
  return hero > 0 && u.is_hostile_to(static_cast<int16_t>(hero));
}

// block clears its type before calling this. If the script then adds another BLOCK, it is queued
// as a new order; with the old one still current, add would only move its expiry.
void react(Unit& u) {
  if (const UnitType* t = type_of(u); t && t->ai_script) units_imports.react(t->ai_script, u);
}

// ---- end rules ---------------------------------------------------------------------------------------

// The path stays when the unit walks a track path it can keep following.
bool keeps_track_path(const Unit& u) {
  return u.track_recno && u.path.size() >= 2;
}

void sync_or_stop(Unit& u) {
  if (u.horse_recno && one_of(u.action, {H_WALK, H_BACK, H_RUN})) return;  // the horse carries on in step
  stop(u);
}

// Leaves a.type as it is: finish and end_current clear it afterwards, and add uses the rule to
// restart an approach in place.
void end_rule(Unit& u, UnitAction& a) {
  using A = UnitAction;
  switch (a.type) {
    case A::COMBO_ATTACK:
    case A::SHOOT:
    case A::BLOCK:
    case A::MOVE:
    case A::SHIFT:
    case A::TURN:
    case A::DOWN_ATTACK:
    case A::ENERGY_ATTACK:
    case A::RUSH_ATTACK:
      stop(u);
      break;
    case A::JUMP:
      u.set_action(DOWN, 0, 0);
      break;
    case A::MOVE_TO_TARGET:
    case A::MOVE_TO_RELATIVE_TARGET:
      // p4 is the track this order put the unit on. It has to be cleared before keeps_track_path
      // is asked, so that the path goes with it; a track set by something else lets a path of two
      // or more points stay.
      if (a.p4) u.track_recno = 0;
      sync_or_stop(u);
      if (!keeps_track_path(u)) u.reset_path();
      u.wait_count = u.wait_limit;
      break;
    case A::MOVE_ON_TRACK:
      u.track_recno = 0;
      sync_or_stop(u);
      clear_path(u);
      break;
    case A::APPROACH_ENEMY:
    case A::APPROACH_ITEM:
    case A::FOLLOW_FORMATION:
      clear_path(u);
      stop(u);
      break;
    case A::APPROACH_PLACE:
      // On a track the path stays whatever its length, unlike for the moves to a target, which
      // need two points.
      if (!u.track_recno) u.reset_path();
      u.wait_count = u.wait_limit;
      stop(u);
      break;
    case A::FOLLOW_UNIT:
      if (!keeps_track_path(u)) u.reset_path();
      u.wait_count = u.wait_limit;
      stop(u);
      break;
    case A::SPECIAL_MOVEMENT:
      reset_combo(u);
      stop(u);
      break;
    default:  // IDLE, GATE_OPEN, RECRUIT_TROOP
      break;
  }
}

// ---- handlers ----------------------------------------------------------------------------------------

void finish(Unit& u, UnitAction& a) {
  // The end rule switches on a.type, so it must run before the type is cleared.
  end_rule(u, a);
  a.type = UnitAction::NONE;
}

// Ends the action without its end rule: animation, path and track stay as they are unless the
// handler has dealt with them first.
void drop(UnitAction& a) {
  a.type = UnitAction::NONE;
}

// On foot the progress is read from the unit itself: its combo_count and combo_letters are
// compared with the order's letters, and the next letter is struck when they agree. On a horse the
// letters give way to p3, a count of strikes.
void combo_attack(Unit& u, UnitAction& a) {
  if (helpless(u) || u.action == DOWNATK || energy_attacking(u)) return drop(a);
  if (u.horse_recno) {
    // Three strikes in the letters are one on a horse; p3 keeps counting the further ones.
    if (a.p1 == 0x41414100) a.p1 = 0x41000000;
    if (u.action == H_ATTACK) {
      if (!chain_time_passed(u)) return;
      if (a.p3 > 0) {
        --a.p3;
        u.set_action(H_ATTACK, 'A', 0);
      } else {
        reset_combo(u);
        stop(u);
        drop(a);
      }
      return;
    }
    if (one_of(u.action, {H_HITED, H_BHITED, H_LHITED, H_RHITED})) {
      if (expired(a)) drop(a);
      return;
    }
    u.set_action(H_ATTACK, 'A', 0);
    // Counts the opening strike. With p3 = 2 this leaves 1, the branch above strikes once more and
    // leaves 0, and the next pass there ends the order: two strikes. A p3 of 0 still gives one.
    --a.p3;
    return;
  }
  if (u.action == ATTACK) {
    const int count = u.combo_count > 0 ? u.combo_count : 0;
    bool match = true;
    char so_far[13] = {};
    for (int k = 1; k <= count && k <= Unit::LETTER_COUNT; ++k) {
      so_far[k - 1] = a.letter(k);
      // A mismatch means the unit is in the middle of some other combo. Nothing is chained to it:
      // its animation plays out and this order is then dropped.
      if (char(u.combo_letters[k - 1]) != a.letter(k)) match = false;
    }
    const char next = count < 12 ? a.letter(count + 1) : 0;
    if (match && next && count < Unit::LETTER_COUNT) {
      if (chain_time_passed(u)) {
        // The combo must have a record as a whole, not just for the new letter: with A and B
        // struck and another A due, the record looked for is "ABA".
        so_far[count] = next;
        if (entry_for(u, ATTACK, so_far)) {
          u.set_action(ATTACK, uint8_t(next), 0);
          return;
        }
      }
      // Reached when it is too early to chain or no record fits. The order waits for later passes
      // while the strike plays; if the animation ends first, the combo is over.
      if (!anim_ended(u)) return;
    } else if (!anim_ended(u)) {
      return;
    }
    reset_combo(u);
    stop(u);
    return drop(a);
  }
  // A unit that is being hit or is in the air keeps the order for later, until it expires.
  if ((u.action >= ATTACKED && u.action <= RATTKED) || u.jump_flag == 1) {
    if (expired(a)) drop(a);
    return;
  }
  if (u.action == DIE || u.is_dead()) return drop(a);
  if (expired(a)) return drop(a);
  if (u.is_idle()) {
    reset_combo(u);
    const char first[2] = {a.letter(1), 0};
    // An opening letter without a record leaves the order current, and it is tried again on later
    // passes until expiry drops it.
    if (first[0] && entry_for(u, ATTACK, first)) {
      u.set_action(ATTACK, uint8_t(first[0]), 0);
      u.reset_path();
      u.wait_count = u.wait_limit;
    }
  }
}

// p3 is the stage: at 0 the unit picks its aim and starts to load, at 1 the handler only waits for
// the unit to be idle again and then drops the action.
void shoot(Unit& u, UnitAction& a) {
  if (a.p3 == 1) {
    if (u.is_idle()) drop(a);
    return;
  }
  if (!u.is_idle()) {
    if (u.is_dead() || u.action == DIE) return drop(a);
    // A shot already playing that this order did not start is waited out even past the expiry; any
    // other busy state ends the order once it has expired.
    if (one_of(u.action, {SHTLOAD, SHTLOAD2, SHTOUT, SHTOUT2, SHTIDLE, SHTOUTH, SHTIDLEH})) return;
    if (expired(a)) drop(a);
    return;
  }
  if (expired(a)) return;
  float bearing = 0.0f;
  // Cleared first, so that a target which no longer exists leaves both aims and the bearing at 0,
  // and the unit loads without a target.
  u.aim_unit = u.aim_item = 0;
  if (a.p1 == 1 && existing(a.p2)) {
    u.aim_unit = static_cast<int16_t>(a.p2);
    bearing = u.bearing_to_unit(a.p2);
  } else if (a.p1 == 2 && existing_item(a.p2)) {
    u.aim_item = static_cast<int16_t>(a.p2);
    bearing = u.bearing_to_item(a.p2);
  }
  // The handler does not turn the unit: while the target is more than 10 degrees off to either
  // side, it just waits.
  if (bearing < -10.0f || bearing > 10.0f) return;
  reset_combo(u);
  u.set_action(SHTLOAD, 0, 0);
  u.reset_path();
  u.wait_count = u.wait_limit;
  a.p3 = 1;
}

void jump(Unit& u, UnitAction& a) {
  if (u.jump_flag == 1) {
    if (expired(a)) drop(a);
    return;
  }
  u.set_action(UP, 0, 0);
}

void block(Unit& u, UnitAction& a) {
  if (helpless(u) || u.horse_recno) return drop(a);
  if (!existing(a.p1)) {
    stop(u);
    drop(a);
    return react(u);
  }
  u.reset_path();
  if (one_of(u.action, {GUARD1, GUARDR})) {
    // The guard is held at least until the expiry, which add moves on when another BLOCK comes in.
    // After that it lasts only while will_be_attacked holds, asked again on each pass.
    if (!expired(a)) return;
    if (!live(a.p1)) {
      stop(u);
      return drop(a);
    }
    if (!will_be_attacked(u.recno, a.p1)) {
      stop(u);
      drop(a);
      react(u);
    }
    return;
  }
  u.set_action(GUARD1, 0, 0);
}

void move(Unit& u, UnitAction& a) {
  // p1 counts only for the start, where 2 runs and any other value walks. A unit already in one of
  // these actions keeps it, restarted whenever its animation ends.
  if (one_of(u.action, {TIPTOE, WALK, RUN})) {
    if (anim_ended(u)) u.set_action(u.action, 0, 0);
    if (expired(a)) drop(a);
    return;
  }
  u.jump_flag = 0;
  u.set_action(a.p1 == 2 ? RUN : WALK, 0, 0);
}

void shift(Unit& u, UnitAction& a) {
  if (helpless(u) || u.action == DOWNATK || energy_attacking(u)) return drop(a);
  if (one_of(u.action, {MOVE_L, MOVE_R, MOVE_B, JUMP_B, JUMP_R, JUMP_L})) {
    if (anim_ended(u) || expired(a)) {
      stop(u);
      drop(a);
    }
    return;
  }
  static constexpr int16_t steps[] = {MOVE_L, MOVE_R, MOVE_B, JUMP_B};
  // Must come before the lookup: p1 = 4 reads steps[3], and 5 would read past the array.
  if (a.p1 < 1 || a.p1 > 4) return drop(a);
  u.jump_flag = 0;
  u.set_action(steps[a.p1 - 1], 0, 0);
}

void move_to_target(Unit& u, UnitAction& a, const D3DVECTOR& goal) {
  if (helpless(u)) {
    u.track_recno = 0;
    return drop(a);
  }
  // Tested before the idle check, so that expiry also ends the order of a unit that is still busy.
  if (expired(a)) return finish(u, a);
  if (!u.is_idle()) return;
  if (within_reach(u, goal)) return finish(u, a);
  if (a.p4) u.track_recno = a.p4;
  move_following(u, a, goal, search_limit(u, goal));
}

void move_on_track(Unit& u, UnitAction& a) {
  TrackRes* graph = u.world_scene ? u.world_scene->track_res : nullptr;
  Track* track = a.p1 && graph ? graph->track(a.p1) : nullptr;
  if (!track || expired(a) || track->node_count() < 2) return finish(u, a);
  auto end_point = [&](int32_t end) {
    const TrackNode& n = end == 0 ? track->nodes.front() : track->nodes.back();
    return D3DVECTOR{n.position[0], n.position[1], n.position[2]};
  };
  D3DVECTOR goal = end_point(a.p2);
  // With p3 set the unit goes back and forth: within reach of one end, p2 flips between 0, the
  // first node, and 1, the last. Without p3 it keeps the same end as its goal until the order
  // expires.
  if (a.p3 && within_reach(u, goal)) {
    a.p2 = a.p2 == 0 ? 1 : 0;
    goal = end_point(a.p2);
  }
  u.track_recno = a.p1;
  if (ready(u)) move_following(u, a, goal, search_limit(u, goal));
}

void turn(Unit& u, UnitAction& a) {
  if (helpless(u) || u.is_attack_action()) return drop(a);
  const UnitType* t = type_of(u);
  // Siege weapons other than these two kinds are not turned unless crew_complete holds; the order
  // is dropped, not kept waiting.
  if (t && t->unit_class == UNIT_SIEGE_WEAPON && t->kind != UNIT_KIND_CROSSBOW &&
      t->kind != UNIT_KIND_TREBUCHET && !u.crew_complete(0xFF))
    return drop(a);
  if (anim_ended(u)) stop(u);
  float diff = std::fmod(heading_degrees(u) - float(a.p1), 360.0f);
  if (diff < 0.0f) diff += 360.0f;
  const long rounded = std::lround(diff);
  // Both ends of the circle count as facing the angle. Heading 359 or 1 with p1 = 0 is done, while
  // heading 10 with p1 = 350 gives -340, raised to 20, and goes on turning.
  if (rounded < 2 || rounded > 358) return drop(a);
  u.set_move_angle(float(a.p1));
}

void idle(Unit& u, UnitAction& a) {
  // A busy unit is stopped first, and the expiry is looked at only on a later pass that finds it
  // idle.
  if (!u.is_idle()) return stop(u);
  if (anim_ended(u)) stop(u);
  if (expired(a)) drop(a);
}

void approach_enemy(Unit& u, UnitAction& a) {
  Unit* enemy = live(a.p1);
  if (!enemy || expired(a)) return finish(u, a);
  if (u.is_attack_action()) return;
  // The wanted band around the enemy runs from p2 to p2 + p3: with 200 and 100, a distance above
  // 200 and up to 300 ends the approach.
  const float inner = float(a.p2), outer = float(a.p2 + a.p3);
  const float d2 = flat_distance_sq(u.position, enemy->position);
  if (d2 > inner * inner && d2 <= outer * outer) return finish(u, a);
  // p4 = 0 means that no point has been chosen yet. The random part spreads the direction by up to
  // 135 degrees either way, so units closing in on one enemy tend to get different points.
  if (a.p4 == 0) {
    const float dir = (enemy->facing / DEG - enemy->bearing_to_unit(u.recno)) + float(misc.random(270) - 135);
    const float dist = inner + float(a.p3 > 0 ? misc.random(a.p3) : 0);
    u.approach_point = D3DVECTOR{enemy->position.x + dist * std::cos(dir * DEG),
                                 enemy->position.y + dist * std::sin(dir * DEG), enemy->position.z};
    // Later passes keep walking to the stored approach_point; without this mark a new random point
    // would be drawn each time.
    a.p4 = 1;
  }
  if (within_reach(u, u.approach_point)) return finish(u, a);
  const float p2 = flat_distance_sq(u.approach_point, enemy->position);
  // The enemy has moved and the point is no longer inside its band, so p4 goes back to 0 and the
  // next pass draws a new one.
  if (p2 > outer * outer || p2 <= inner * inner) {
    clear_path(u);
    a.p4 = 0;
  }
  move_following(u, a, u.approach_point, search_limit(u, u.approach_point));
  // If the path stops short of the point, being within reach of its last waypoint counts as
  // arrival, as there is nothing further to walk.
  if (const Waypoint* last = u.path.destination();
      last && within_reach(u, D3DVECTOR{last->x, last->y, last->z}))
    finish(u, a);
}

void approach_item(Unit& u, UnitAction& a) {
  Item* item = existing_item(a.p1);
  if (!item || expired(a)) return finish(u, a);
  if (!ready(u)) return;
  D3DVECTOR at;
  item->get_position(at);
  // Nothing is stored between passes: distance and direction are drawn again each time the unit is
  // ready. A p3 of 0 makes the distance exactly p2.
  const float want = float(a.p2 + (a.p3 > 0 ? misc.random(a.p3) : 0));
  // There is no inner limit as there is for an enemy: standing nearer than the drawn distance is
  // good enough.
  if (flat_distance_sq(u.position, at) <= want * want) return finish(u, a);
  const float dir = float(misc.random(360)) * DEG;
  const D3DVECTOR goal{at.x + want * std::cos(dir), at.y + want * std::sin(dir), at.z};
  move_following(u, a, goal, search_limit(u, goal));
}

void follow_unit(Unit& u, UnitAction& a) {
  Unit* followed = existing(a.p1);
  if (expired(a) || !followed) return finish(u, a);
  if (!ready(u)) return;
  // p2 is an angle in degrees from the followed unit's facing and p3 the distance: 180 and 100
  // give a point 100 behind it.
  const float dir = followed->facing + float(a.p2) * DEG;
  const D3DVECTOR goal{followed->position.x + float(a.p3) * std::cos(dir),
                       followed->position.y + float(a.p3) * std::sin(dir), followed->position.z};
  if (within_reach(u, goal)) {
    finish(u, a);
    // Comes after finish because the end rule stops the unit.
    if (u.leader_recno) u.set_move_angle(heading_degrees(*followed));
    return;
  }
  const float to_followed = flat_distance_sq(u.position, followed->position);
  // Already closer to the followed unit than p3, so the unit stays where it is and does not walk
  // back out to the point.
  if (to_followed < float(a.p3) * float(a.p3)) return finish(u, a);
  // A living target nearer than the goal ends the following, which leaves the unit free for other
  // orders.
  if (const Unit* target = live(u.target_recno);
      target && flat_distance_sq(u.position, target->position) < flat_distance_sq(u.position, goal))
    return finish(u, a);
  const int32_t limit = to_followed >= 2250000.0f ? 1000 : 500;
  const uint8_t r = u.move_to(goal.x, goal.y, goal.z, limit, a.p5 != 0 ? 1 : 0, static_cast<int16_t>(a.p6));
  // Result 0 keeps the permission here as well, unlike in move_following, and the leader is not
  // looked at.
  if (r != 0 && r != 3) a.p5 = 0;
}

// The member walks to its slot point, taken once from its formation point as the action starts.
void follow_formation(Unit& u, UnitAction& a) {
  if (expired(a)) return finish(u, a);
  if (!ready(u)) return;
  // A unit with a troop of its own gets no leader here, so none of the troop steps below apply to
  // it.
  const Unit* own_leader = u.troop ? nullptr : existing(u.leader_recno);
  Troop* troop = own_leader ? own_leader->troop.get() : nullptr;
  D3DVECTOR goal;
  if (a.p3 == 1) {
    goal = D3DVECTOR{float(a.p1), float(a.p2), troop ? troop->origin.z : u.position.z};
  } else {
    u.formation_target(goal);
    // Cut to whole numbers and read back, so that this pass and the later ones walk to the same x
    // and y: 120.7 becomes 120 at once. Height is not stored; later passes take it from the
    // troop's origin or the unit.
    a.p1 = int32_t(goal.x);
    a.p2 = int32_t(goal.y);
    a.p3 = 1;
    goal.x = float(a.p1);
    goal.y = float(a.p2);
    if (troop) {
      // Keeps the origin and direction the troop had when this member took its point.
      troop->taken_origin = troop->origin;
      troop->taken_direction = troop->direction;
    }
  }
  if (within_reach(u, goal)) {
    finish(u, a);
    if (u.ai_controlled && troop) {
      float degrees = std::fmod(troop->direction / DEG, 360.0f);
      u.set_move_angle(degrees < 0.0f ? degrees + 360.0f : degrees);
    }
    return;
  }
  // Checked before the move so that it counts in this same pass. The unit in p6 may have
  // FOLLOW_FORMATION running or still waiting, where move_following accepts only a running one.
  const Unit* followed = live(a.p6);
  if (!followed || !followed->action_queue ||
      !followed->action_queue->has_type(UnitAction::FOLLOW_FORMATION) ||
      flat_distance_sq(u.position, followed->position) >= float(unit_constants::ld_fm_dt))
    a.p5 = 0;
  if (const Unit* target = live(u.target_recno);
      target && flat_distance_sq(u.position, target->position) < flat_distance_sq(u.position, goal))
    return finish(u, a);
  const int32_t limit = flat_distance_sq(u.position, goal) >= 2250000.0f ? 1000 : 500;
  const uint8_t r = u.move_to(goal.x, goal.y, goal.z, limit, a.p5 != 0 ? 1 : 0, static_cast<int16_t>(a.p6));
  if (r != 0 && r != 3) a.p5 = 0;
}

void down_attack(Unit& u, UnitAction& a) {
  // A started attack leaves the order current for one more pass, which finds DOWNATK playing and
  // drops it without disturbing the animation.
  if (u.action == DOWNATK || expired(a) || helpless(u)) return drop(a);
  if (!u.horse_recno && !u.ladder_item && u.can_take_command() && has_entry(u, DOWNATK)) {
    if (u.action == ATTACK && anim_ended(u) && u.combo_letters[0]) reset_combo(u);
    u.set_action(DOWNATK, 0, 0);
    return;
  }
  drop(a);
}

bool interruptible(const Unit& u, const UnitActionQueue& q) {
  return q.can_interrupt(u);
}

void energy_attack(Unit& u, UnitAction& a, const UnitActionQueue& q) {
  // While an energy attack is playing, can_interrupt says no, and the next line drops the order
  // without its end rule, so the attack is not stopped halfway.
  if (expired(a) && interruptible(u, q)) return finish(u, a);
  if (energy_attacking(u) || helpless(u)) return drop(a);
  if (!u.horse_recno && !u.ladder_item && has_entry(u, ENGATK) && can_energy_attack(u.recno)) {
    // With a maximum of 200, egatk_mp of 30 and 80 percent, this is 200 * 30 / 100 = 60, then 60 *
    // 80 / 100 = 48. The products are made in 64 bits so that large maxima do not overflow.
    const int32_t ep_cost =
        int32_t(int64_t{u.max_energy_point()} * unit_constants::egatk_mp / 100 * ep_consume_percent(u) / 100);
    const int32_t hp_cost = int32_t(int64_t{u.max_hit_point()} * unit_constants::egatk_hp / 100);
    u.set_action(ENGATK, 0, 0);
    // Enemies of the hero pay nothing, just as can_energy_attack lets the units the hero is
    // hostile to through without looking at their points.
    if (!hostile_to_hero(u)) {
      u.set_energy_point(u.energy_point - ep_cost);
      u.set_hit_point(u.hit_point - hp_cost);
    }
    u.ep_regen_time = frame_clock.game_ms;
    return;
  }
  drop(a);
}

void rush_attack(Unit& u, UnitAction& a, const UnitActionQueue& q) {
  if (expired(a) && interruptible(u, q)) return finish(u, a);
  // A playing rush is the order done.
  if (energy_attacking(u) || helpless(u) || u.action == RUSH) return drop(a);
  const AnimGroupEntry* e = entry_for(u, RUSH, nullptr);
  if (!u.horse_recno && !u.ladder_item && u.can_take_command() && e) {
    // The cost comes from the animation record, so units of different groups can pay differently.
    // Hostile units pay it too, unlike for the energy attack.
    int32_t cost = e->energy_cost;
    if (u.equipment) cost = int32_t(int64_t{cost} * ep_consume_percent(u) / 100);
    if (u.energy_point >= cost) {
      u.set_energy_point(u.energy_point - cost);
      u.set_action(RUSH, 0, 0);
      return;
    }
  }
  drop(a);
}

void special_movement(Unit& u, UnitAction& a) {
  if (expired(a)) {
    reset_combo(u);
    stop(u);
    return drop(a);
  }
  // p1 is an offset to the action code: 2 plays 109.
  const int16_t code = static_cast<int16_t>(107 + a.p1);
  if (u.action == code) {
    if (!anim_ended(u)) return;
    if (a.p3 > 0) {
      --a.p3;
      u.set_action(code, 0, 0);
      return;
    }
    reset_combo(u);
    stop(u);
    return drop(a);
  }
  // p3 is the number of plays: 3 starts one here and leaves 2, and the branch above repeats the
  // action twice. With 0 nothing starts, and the order waits for its expiry.
  if (u.is_idle() && a.p3 > 0) {
    u.set_action(code, 0, 0);
    --a.p3;
  }
}

// A troop leader of a nation fills its troop up to 20 with infantry of its race while the nation
// pays; the new members stand at their formation points around it.
void recruit_troop(Unit& u, UnitAction& a) {
  constexpr int32_t MAX_RECRUITED_TROOP = 20;
  Nation* nation = u.get_nation();
  if (!u.troop || !nation) return finish(u, a);
  int16_t type = 0;
  // Runs from the highest type number down and stops at the first match, so of several fitting
  // types the last one in unit_res is taken.
  for (int32_t t = unit_res.count(); t >= 1 && !type; --t)
    if (unit_res[t]->race == u.race && unit_res[t]->rank == RANK_INFANTRY) type = int16_t(t);
  if (!type) return finish(u, a);
  std::vector<int32_t> recruits;
  // The room test stands before take_recruit_cost, so that a full troop does not ask the nation to
  // pay.
  while (u.troop && u.troop->member_count() < MAX_RECRUITED_TROOP && nation->take_recruit_cost(false)) {
    const int32_t recno = unit_array.add(type);
    Unit* m = recno ? unit_array[recno] : nullptr;
    if (!m) break;
    m->set_rank(RANK_INFANTRY);
    m->set_nation(u.nation_recno);
    m->set_world(u.world);
    m->position = u.position;
    m->join_leader(u.recno);
    m->ai_controlled = 1;
    // Listed before the join is checked, so that a recruit which could not join is still given a
    // position.
    recruits.push_back(recno);
    // A recruit that could not join would have the nation pay for ever.
    if (m->leader_recno != u.recno) break;
  }
  // A second loop, so that formation_point is read only after the last recruit has joined and the
  // troop has its final size.
  for (int32_t recno : recruits)
    if (Unit* m = unit_array[recno]) {
      m->set_position(u.position.x + m->formation_point.x, u.position.y + m->formation_point.y,
                      u.position.z + m->formation_point.z);
      m->set_facing(u.facing);
    }
  finish(u, a);
}

// The path-search limit of a walk to a place: longer walks search further.
int32_t place_search_limit(const Unit& u, const D3DVECTOR& goal) {
  const float d = flat_distance_sq(u.position, goal);
  // The bounds are the squares of 500, 1500, 2500 and 3500: a goal 2000 away gives 4000000 and a
  // limit of 1000.
  return d < 250000.0f ? 500 : d < 2250000.0f ? 800 : d < 6250000.0f ? 1000 : d < 12250000.0f ? 1500 : 2000;
}

// A random point of the box on its floor.
D3DVECTOR random_point_in(const BBox& box) {
  const auto pick = [](float lo, float hi) {
    const float span = hi - lo;
    // A side shorter than 1 would be cut to 0 as an int and one beyond 2.0e9 might not fit, so
    // both give the low edge.
    return lo + (span >= 1.0f && span < 2.0e9f ? float(misc.random(int32_t(span))) : 0.0f);
  };
  return D3DVECTOR{pick(box.min.x, box.max.x), pick(box.min.y, box.max.y), box.min.z};
}

float wrap_degrees(float d) {
  d = std::fmod(d, 360.0f);
  return d < 0.0f ? d + 360.0f : d;
}

// Facilities hold nobody yet, so p2 is taken as none: members go to their formation points, leaders
// to the place's resident slots, anyone else into the place's box.
void approach_place(Unit& u, UnitAction& a) {
  Place* place = a.p1 > 0 && a.p1 <= 0x7FFF ? place_array[a.p1] : nullptr;
  if (!place || expired(a)) return finish(u, a);
  // A unit on a track or busy is left alone, but a missing place or the expiry, tested above,
  // still ends the order.
  if (u.track_recno || !ready(u)) return;
  const bool inside = place->contains(u.position);
  if (inside) {
    const Unit* leader = u.leader_recno ? existing(u.leader_recno) : nullptr;
    // Applies only when the leader already holds a slot in this same place; otherwise the member
    // is handled like any other unit.
    if (leader && leader->place_recno == place->recno && leader->place_slot) {
      D3DVECTOR goal;
      u.formation_target(goal);
      if (within_reach(u, goal)) return finish(u, a);
      move_following(u, a, goal, place_search_limit(u, goal));
      return;
    }
    if (u.troop) {
      if (const int slot = place->nearest_free_slot(u.recno)) {
        const D3DVECTOR at = place->slot_position(slot);
        // Slots are numbered from 1, so slot 3 is slot_units[2]. A unit that already holds the
        // slot skips this, and its formation is not laid out again on each pass.
        if (place->slot_units[slot - 1] != u.recno) {
          place->assign_slot(slot, u.recno);
          u.troop->origin = u.troop->taken_origin = at;
          u.troop->direction = u.troop->taken_direction = place->slot_facing(slot);
          u.troop->update_formation(1);
        }
        if (within_reach(u, at)) {
          finish(u, a);
          u.set_move_angle(wrap_degrees(place->slot_facing(slot) / DEG));
          return;
        }
        move_following(u, a, at, place_search_limit(u, at));
        return;
      }
    }
    // Arrived: a leader without a slot still walks on to a point of the box.
    finish(u, a);
    if (!u.troop) return;
  }
  // Drawn again on each pass that gets here, so a unit still outside may change its goal between
  // walks.
  const D3DVECTOR goal = random_point_in(place->area);
  move_following(u, a, goal, place_search_limit(u, goal));
}

// A gate in the state the order acts on (1 for p2 0, else 0) is told to move by a trigger from the unit.
void gate_open(Unit& u, UnitAction& a) {
  Item* item = existing_item(a.p1);
  Item* gate = item ? item->as_gate() : nullptr;
  if (gate && gate->gate_state() == (a.p2 == 0 ? 1 : 0))
    trigger_system.add(TriggerSystem::GATE, TriggerSystem::TO_ITEMS, int16_t(a.p1), TriggerSystem::FROM_UNIT,
                       int16_t(u.recno), 1, u.position.x, u.position.y, u.position.z, 1.0f, 0,
                       frame_clock.game_ms, frame_clock.game_ms, 1, nullptr, 0);
  // One pass is enough: the order ends whether or not the gate was in the right state.
  drop(a);
}

}  // namespace

// ---- the queue ---------------------------------------------------------------------------------------

int32_t UnitActionQueue::add(Unit& unit, int32_t type, int8_t priority, int32_t p1, int32_t p2, int32_t p3,
                             int32_t p4, uint32_t expiry, int32_t p5, int32_t p6) {
  UnitAction a;
  a.init(type, priority, p1, p2, p3, p4, expiry, p5, p6);
  // A type that is already running is not queued again: BLOCK takes the new expiry, APPROACH_ENEMY
  // a new enemy or band, and other types ignore the new order. The result is 0 in all these cases.
  if (current.type == type && type != UnitAction::NONE) {
    if (type == UnitAction::BLOCK) {
      current.expiry = expiry;
    } else if (type == UnitAction::APPROACH_ENEMY) {
      // The same enemy and band keep the approach under way.
      if (current.p1 != p1 || current.p2 != p2 || current.p3 != p3) {
        // Clears the path to the old point before the new numbers go in; a p4 of 0 then makes the
        // handler choose a new point. The running order keeps its own priority and expiry.
        end_rule(unit, current);
        current.p1 = p1, current.p2 = p2, current.p3 = p3, current.p4 = p4;
        current.type = UnitAction::APPROACH_ENEMY;
      }
    }
    return 0;
  }
  // Only one order of a type can wait. The earlier one stays even if the new one has a higher
  // priority.
  for (const UnitAction& q : queued)
    if (q.type == type) return 0;
  size_t at = 0;
  while (at < queued.size() && queued[at].priority >= priority) ++at;
  // The new order goes behind those of equal priority, so equals run in the order they came. With
  // 5, 3, 3 waiting, a new 3 lands at index 3 and 4 is returned, its place counted from 1.
  queued.insert(queued.begin() + static_cast<std::ptrdiff_t>(at), a);
  return static_cast<int32_t>(at + 1);
}

// Overwrites current without applying its end rule, so a running order has to be ended first, as
// process does.
bool UnitActionQueue::pop() {
  if (queued.empty()) return false;
  current = queued.front();
  queued.erase(queued.begin());
  return true;
}

// recno is a place in the queue counted from 1, as add returns it. It goes stale as soon as an
// order ahead of it is added or removed.
void UnitActionQueue::del(int32_t recno) {
  if (recno < 1 || recno > size()) return;
  queued.erase(queued.begin() + (recno - 1));
}

bool UnitActionQueue::has_type(int32_t type) const {
  if (current.type == type) return true;
  for (const UnitAction& q : queued)
    if (q.type == type) return true;
  return false;
}

bool UnitActionQueue::can_interrupt(const Unit& u) const {
  using A = UnitAction;
  // Mostly judged by what the unit is playing, not by the order alone: a COMBO_ATTACK that has not
  // struck yet can still give way. Types left to the default, walks among them, can be interrupted
  // at any time.
  switch (current.type) {
    case A::NONE:
      return true;
    case A::COMBO_ATTACK:
    case A::DOWN_ATTACK:
      return !one_of(u.action, {ATTACK, H_ATTACK});
    case A::SHOOT:
      return !one_of(u.action, {SHTLOAD, SHTLOAD2, SHTOUT, SHTOUT2, SHTIDLE, SHTOUTH, SHTIDLEH});
    case A::JUMP:
      return u.jump_flag != 1 || anim_ended(u);
    case A::BLOCK:
      return !one_of(u.action, {GUARD1, GUARDR});
    case A::MOVE:
      return !one_of(u.action, {TIPTOE, WALK, RUN});
    case A::TURN:
      return expired(current);
    case A::IDLE:
    case A::GATE_OPEN:
    case A::RECRUIT_TROOP:
      return expired(current) || anim_ended(u);
    case A::ENERGY_ATTACK:
      return !energy_attacking(u);
    case A::RUSH_ATTACK:
      return u.action != RUSH;
    default:
      return true;
  }
}

void UnitActionQueue::end_current(Unit& unit) {
  end_rule(unit, current);
  current.type = UnitAction::NONE;
}

void UnitActionQueue::process(Unit& unit) {
  // Goes from the back because erase moves the later orders down; going forward would skip the one
  // after each removal.
  for (size_t i = queued.size(); i-- > 0;)
    if (expired(queued[i])) queued.erase(queued.begin() + static_cast<std::ptrdiff_t>(i));
  if (helpless(unit)) return;
  if (current.type != UnitAction::NONE) {
    // Looking at the front is enough, as the queue is sorted. An equal priority does not
    // interrupt; it waits until the current order ends by itself.
    if (!queued.empty() && queued.front().priority > current.priority && can_interrupt(unit)) {
      end_current(unit);
      pop();
    }
  } else if (!pop()) {
    return;
  }
  // An order just taken from the queue runs in the same pass. When a handler ends its order, the
  // next one is taken on the following pass.
  run_handler(unit);
}

void UnitActionQueue::run_handler(Unit& u) {
  using A = UnitAction;
  // A reference, not a copy: the stages and counts that handlers write into the parameters must
  // last until the next pass.
  UnitAction& a = current;
  switch (a.type) {
    case A::COMBO_ATTACK:
      return combo_attack(u, a);
    case A::SHOOT:
      return shoot(u, a);
    case A::JUMP:
      return jump(u, a);
    case A::BLOCK:
      return block(u, a);
    case A::MOVE:
      return move(u, a);
    case A::SHIFT:
      return shift(u, a);
    case A::MOVE_TO_TARGET:
      return move_to_target(u, a, D3DVECTOR{float(a.p1), float(a.p2), float(a.p3)});
    case A::MOVE_TO_RELATIVE_TARGET:
      return move_to_target(
          u, a,
          D3DVECTOR{u.position.x + float(a.p1), u.position.y + float(a.p2), u.position.z + float(a.p3)});
    case A::MOVE_ON_TRACK:
      return move_on_track(u, a);
    case A::TURN:
      return turn(u, a);
    case A::IDLE:
      return idle(u, a);
    case A::APPROACH_ENEMY:
      return approach_enemy(u, a);
    case A::APPROACH_ITEM:
      return approach_item(u, a);
    case A::APPROACH_PLACE:
      return approach_place(u, a);
    case A::FOLLOW_FORMATION:
      return follow_formation(u, a);
    case A::FOLLOW_UNIT:
      return follow_unit(u, a);
    case A::GATE_OPEN:
      return gate_open(u, a);
    case A::RECRUIT_TROOP:
      return recruit_troop(u, a);
    case A::DOWN_ATTACK:
      return down_attack(u, a);
    case A::ENERGY_ATTACK:
      return energy_attack(u, a, *this);
    case A::RUSH_ATTACK:
      return rush_attack(u, a, *this);
    case A::SPECIAL_MOVEMENT:
      return special_movement(u, a);
    default:  // an unknown type stays current and does nothing
      return;
  }
}

// ---- script tests ------------------------------------------------------------------------------------

bool will_be_attacked(int32_t unit, int32_t attacker) {
  const Unit* u = existing(unit);
  const Unit* by = existing(attacker);
  if (!u || !by) return false;
  if (!one_of(by->action, {ATTACK, ENGATK, ENGATK2, ENGATK3, ENGATK4, RUSH})) return false;
  const float bearing = by->bearing_to_unit(unit);
  // Neither distance nor the attacker's own target is tested: an attack under way with the unit in
  // the front half circle counts.
  return bearing > -90.0f && bearing < 90.0f;
}

// The player's hero takes the unit for an enemy.
static bool hero_sees_enemy(const Unit& u) {
  const Unit* hero = existing(units_imports.controlled_unit());
  return hero && hero->is_hostile_to(u.recno);
}

bool can_energy_attack(int32_t unit) {
  const Unit* u = existing(unit);
  if (!u) return false;
  if (hero_sees_enemy(*u)) return true;
  // The same sum that energy_attack charges, so a unit let through here can pay it.
  const int64_t ep_need = int64_t{ep_consume_percent(*u)} *
                          (int64_t{u->max_energy_point()} * unit_constants::egatk_mp / 100) / 100;
  if (u->energy_point < ep_need) return false;
  // The unit must have more than three times the hit point cost left: with a maximum of 1000 and
  // egatk_hp of 5 the cost is 50, so 150 is refused and 151 passes.
  if (3 * (int64_t{u->max_hit_point()} * unit_constants::egatk_hp / 100) >= u->hit_point) return false;
  if (!u->anim_group) return false;
  const AnimGroupEntry* e = entry_for(*u, ENGATK, nullptr);
  // A flagged record grants the attack by itself; without one the unit needs a level above 0.
  return (e && e->is_flagged()) || u->energy_attack_level() > 0;
}

bool can_rush_attack(int32_t unit) {
  const Unit* u = existing(unit);
  if (!u) return false;
  if (hero_sees_enemy(*u)) return true;
  if (!u->anim_group) return false;
  const AnimGroupEntry* e = entry_for(*u, RUSH, nullptr);
  // Energy is not tested here; rush_attack compares it with the record's cost when the order runs.
  return (e && e->is_flagged()) || u->has_upgrade_type(UPGRADE_RUSH_ATTACK);
}
