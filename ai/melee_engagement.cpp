// How the melee types look for enemies and close with them. Every step shares one frame: an alert
// search that decides whether the unit fights at once, a strike with the guards and react routines,
// and, when no enemy is within striking reach, a pursuit that widens its search step by step and
// finally falls back to the task's own goal.
#include <cmath>

#include "ai/melee_steps.h"
#include "ai/unit_ai_calls.h"
#include "ai/unit_script_res.h"
#include "foundation/misc.h"
#include "units/unit.h"
#include "units/unit_action.h"
#include "units/unit_array.h"

using namespace unit_ai;

namespace {

// Tells guard_and_strike which guard to try before the strike; defending also reads it to decide
// whether a guard priority needs raising.
enum Guard { NO_GUARD, HEAVY_GUARD, COUNTER_GUARD };

// What differs between the types once an enemy is in reach.
struct Melee {
  // An enemy within near turns the unit to ATTACK at once; one found only within far does so by
  // chance.
  int32_t near, far;  // the alert's distances
  int32_t strike_priority;
  Guard guard;
  // Used with HEAVY_GUARD alone, hence 0 in the other rows.
  int32_t guard_priority;
  React react;
};

constexpr Melee LIGHT_INFANTRY{150, 200, 3, NO_GUARD, 0, UnitScript::react_light_infantry};
constexpr Melee LIGHT_GENERAL{150, 200, 3, NO_GUARD, 0, UnitScript::react_light_general};
constexpr Melee SPECIAL_GENERAL{150, 200, 3, COUNTER_GUARD, 0, UnitScript::react_special_general};
// The heavy types let enemies come 50 closer than the light ones before the alert answers.
constexpr Melee HEAVY_INFANTRY{100, 150, 3, HEAVY_GUARD, 4, UnitScript::react_heavy_infantry};
constexpr Melee HEAVY_GENERAL{100, 150, 3, HEAVY_GUARD, 4, UnitScript::react_heavy_general};

// The DEFEND_PLACE steps of the generals strike and guard one priority higher.
constexpr Melee defending(Melee m) {
  // The infantry rows are recognised by their react routine, so a new infantry type must be added
  // here or it gets the generals' priorities. HEAVY_GENERAL goes from strike 3 and guard 4 to 4
  // and 5; SPECIAL_GENERAL changes only its strike, to 4. The parameter is a copy, so the
  // constants stay as they are.
  if (m.react != UnitScript::react_light_infantry && m.react != UnitScript::react_heavy_infantry) {
    m.strike_priority = 4;
    if (m.guard == HEAVY_GUARD) m.guard_priority = 5;
  }
  return m;
}

// Every attack-move step alerts at 150 and 200.
constexpr Melee moving(Melee m) {
  // This changes only the heavy rows, from 100 and 150; the others hold these values already.
  m.near = 150, m.far = 200;
  return m;
}

// The guard and strike at an enemy in reach.
void guard_and_strike(Unit& u, int32_t e, const Melee& m) {
  // A guard that succeeds replaces the strike for this step.
  if (m.guard == HEAVY_GUARD && heavy_guard(u, e, m.guard_priority)) return;
  if (m.guard == COUNTER_GUARD && counter_guard(u, e)) return;
  strike(u, e, m.strike_priority, m.react);
}

// The alert and, in ATTACK mode, the strike: true when the step ends here. `place` is the place of
// an "EP" search (and of the view angle a DEFEND_PLACE step clears).
bool alert(Unit& u, const char* filter, int32_t place, const Melee& m, bool defend_place = false) {
  int32_t e = search(u, filter, m.near, false, place);
  if (e > 0) {
    set_mode(u, ATTACK);
  } else {
    set_mode(u, ACTIVE);
    e = search(u, filter, m.far, false, place);
    // An enemy between near and far starts a fight in about one step out of 50. Otherwise the unit
    // stays ACTIVE, alert returns false and the caller goes on to its pursuit. The random number
    // is drawn only when such an enemy exists.
    if (e > 0 && misc.random(50) == 0) set_mode(u, ATTACK);
  }
  // The mode is read back from the unit instead of being inferred from e, which is why e is tested
  // again before the strike.
  if (!is_attack_mode(u)) return false;
  if (defend_place) set_place_view_angle(place, 0.0f);
  if (e > 0) guard_and_strike(u, e, m);
  return true;
}

// The one distance fills both of the order's distance arguments: 60 by default, 70 for the late
// pursuit of the FOLLOW_UNIT steps.
void approach(Unit& u, int32_t enemy, int32_t distance = 60) {
  order(u, UnitAction::APPROACH_ENEMY, 1, 30000, enemy, distance, distance);
}

// Searches from the leader within range 1. With halved set, a non-zero param 1 cuts the radius by
// integer division, so 301 becomes 150. Callers whose param 1 is a place or a unit must pass
// false, or its number would be taken for that flag.
int32_t first_search(Unit& u, const char* filter, int32_t place, bool halved) {
  int32_t r = range(u, 1);
  if (halved && task_param(u, 1) != 0) r /= 2;
  return search(u, filter, r, true, place);
}

// The close check: true when the step ends (a dodge, or the approach at once).
bool close_check(Unit& u, const char* filter, int32_t place, int32_t a1) {
  // Unlike the first search, this one is centred on the unit itself and covers half of range 1.
  const int32_t c = search(u, filter, range(u, 1) / 2, false, place);
  if (c <= 0 || !fights_close(c)) return false;
  if (!dodge(u, a1)) approach(u, a1);
  return true;
}

// The wide search with range 2; the bearing limit holds only while the unit has no target.
int32_t wide_search(Unit& u, const char* filter, int32_t place, bool from_leader, bool bearing_limit) {
  // The targeting set here stays on the unit after the search.
  set_targeting(u, NEAREST_HIGH_PRIORITY);
  // A bearing of 0 means no limit, so a unit that already has a target may pick enemies in any
  // direction.
  const int32_t bearing = bearing_limit && current_target(u) == 0 ? WIDE_BEARING : 0;
  return search(u, filter, range(u, 2), from_leader, place, bearing);
}

// A target exactly at range 3 is still kept.
bool beyond_range3(Unit& u, int32_t t) {
  return unit_dist(u, t) > float(range(u, 3));
}

// A unit that is gone gives 0, the same as one without a target.
int32_t target_of(int32_t unit) {
  Unit* l = unit_array[unit];
  return l ? current_target(*l) : 0;
}

void walk_to_place(Unit& u, int32_t place, int32_t priority, bool troop) {
  order(u, UnitAction::APPROACH_PLACE, priority, 30000, place, 0, 0, troop);
}

// ---- the fight steps ---------------------------------------------------------------------------

// Types 1 and 4; the heavy infantry's wide search keeps the bearing limit.
int32_t fight_infantry(Unit& u, const Melee& m, bool bearing_limit) {
  // Taken before the alert and the orders, so the fallback at the end uses the target held when
  // the step began.
  const int32_t t = current_target(u);
  int32_t lead = 0;
  if (leader_of(u) >= 1) {
    lead = search(u, "L", 1000);
    // The leader is out of sight within 1000: rejoining him comes before fighting, and the old
    // target is dropped so that it does not draw the unit away again.
    if (lead == 0) {
      order(u, UnitAction::FOLLOW_FORMATION, 2, 10000, 0, 0, 0, true);
      u.target_recno = 0;
      return 1;
    }
    // This order does not end the step. Its priority of -2 is below the 1 of an approach given
    // later in the same step.
    if (t == 0) order(u, UnitAction::FOLLOW_FORMATION, -2, 10000, 0, 0, 0, true);
  }
  if (alert(u, "E", 0, m)) return 1;
  const int32_t lt = lead >= 1 ? target_of(lead) : 0;
  const int32_t p1 = task_param(u, 1);
  set_targeting(u, NEAREST_HIGH_PRIORITY);
  int32_t a1 = first_search(u, "E", 0, true);
  if (close_check(u, "E", 0, a1)) return 1;
  // A follower whose leader is near but has no target does not look further afield, and neither
  // does a unit with a non-zero param 1. With lead 12, lt 0 and p1 0 the wide search is skipped;
  // without a leader it runs.
  if (a1 <= 0 && !((lead != 0 && lt == 0) || p1 != 0)) a1 = wide_search(u, "E", 0, true, bearing_limit);
  if (a1 <= 0) {
    // A non-zero param 1 also rules out chasing the old target. Otherwise that target serves while
    // it is within range 3.
    if (p1 != 0 || t == 0 || beyond_range3(u, t)) {
      set_mode(u, IDLE);
      return 1;
    }
    a1 = t;
  }
  approach(u, a1);
  return 1;
}

// Types 2 and 5.
int32_t fight_general(Unit& u, const Melee& m, bool bearing_limit) {
  // Generals skip the formation part of the infantry step: they look for no leader of their own
  // here.
  const int32_t t = current_target(u);
  if (alert(u, "E", 0, m)) return 1;
  set_targeting(u, NEAREST_HIGH_PRIORITY);
  int32_t a1 = first_search(u, "E", 0, true);
  if (close_check(u, "E", 0, a1)) return 1;
  if (a1 <= 0) {
    // The mode stays ACTIVE, as the alert left it; the infantry step sets IDLE at this point.
    if (task_param(u, 1) != 0) return 1;
    a1 = wide_search(u, "E", 0, true, bearing_limit);
  }
  if (a1 <= 0) {
    // The old target is the last resort, and only up to range 3.
    if (t == 0 || beyond_range3(u, t)) return 1;
    a1 = t;
  }
  approach(u, a1);
  return 1;
}

// ---- ATTACK_PLACE ------------------------------------------------------------------------------

int32_t give_up_for_place(Unit& u, int32_t place) {
  // With no one to fight, the unit goes back to the task's goal. The walk's priority of 0 is below
  // the 1 of an approach.
  set_mode(u, IDLE);
  walk_to_place(u, place, 0, true);
  return 1;
}

// The light flag does two things: it sets the targeting before the first search, and it puts the
// bearing limit on the wide one. The heavy general makes its first search with the targeting it
// already has.
int32_t attack_place_general(Unit& u, const Melee& m, bool light) {
  const int32_t place = task_param(u, 1);
  const int32_t t = current_target(u);
  if (alert(u, "E", 0, m)) return 1;
  if (light) set_targeting(u, NEAREST_HIGH_PRIORITY);
  // Param 1 is the place here, so the radius must not be halved.
  int32_t a1 = first_search(u, "E", 0, false);
  if (close_check(u, "E", 0, a1)) return 1;
  if (a1 <= 0) a1 = wide_search(u, "E", 0, true, light);
  if (a1 <= 0) {
    if (t == 0 || beyond_range3(u, t)) return give_up_for_place(u, place);
    a1 = t;
  }
  approach(u, a1);
  return 1;
}

// ---- DEFEND_PLACE ------------------------------------------------------------------------------

enum DefenderKind { DEFENDING_INFANTRY, DEFENDING_GENERAL };

// One step for both kinds. Searches use "EP" with the place, so enemies are sought in relation to
// it. For generals lead stays 0, which leaves their wide search unrestricted.
int32_t defend_place(Unit& u, const Melee& m, DefenderKind kind, bool bearing_limit) {
  const int32_t place = task_param(u, 1);
  const int32_t t = current_target(u);
  int32_t lead = 0;
  if (kind == DEFENDING_INFANTRY && leader_of(u) >= 1) {
    // Unlike in fight_infantry, a leader out of sight does not end the step: the defender carries
    // on with its place.
    lead = search(u, "L", 1000);
    if (t == 0) order(u, UnitAction::FOLLOW_FORMATION, -2, 10000, 0, 0, 0, true);
  }
  if (alert(u, "EP", place, defending(m), true)) return 1;
  const int32_t lt = lead >= 1 ? target_of(lead) : 0;
  set_targeting(u, NEAREST_HIGH_PRIORITY);
  int32_t a1 = first_search(u, "EP", place, false);
  if (close_check(u, "EP", place, a1)) return 1;
  // Infantry whose leader is near but has no target makes no wide search.
  if (a1 <= 0 && !(kind == DEFENDING_INFANTRY && lead != 0 && lt == 0))
    a1 = wide_search(u, "EP", place, true, bearing_limit);
  if (a1 <= 0) {
    // A defender keeps its old target only while that target is inside the place and within range
    // 3, so it is not lured off.
    if (t != 0 && inside_place(place, t) && !beyond_range3(u, t)) {
      a1 = t;
    } else if (kind == DEFENDING_INFANTRY) {
      // The infantry's walk has priority -3, lower than the -2 of the formation order above. The
      // generals walk at 0.
      walk_to_place(u, place, -3, false);
      set_mode(u, IDLE);
      return 1;
    } else {
      return give_up_for_place(u, place);
    }
  }
  approach(u, a1);
  return 1;
}

// ---- FOLLOW_UNIT and DEFEND_UNIT ---------------------------------------------------------------

// True when the unit is too far from the one it stays with and follows it (the step ends).
bool keep_up(Unit& u, int32_t followed, int32_t slack) {
  const Unit* f = unit_array[followed];
  // A followed unit that is gone counts as being at distance 0, so it starts no walk.
  const float d = f ? ground_dist(u, f->position.x, f->position.y) : 0.0f;
  const int32_t distance = follow_distance(followed);
  // The slack keeps the unit from setting off at each small gap: with a follow distance of 300 and
  // a slack of 200 it stays put up to 500.
  if (d <= float(distance + slack)) return false;
  const int32_t angle = task_param(u, 2);
  // A param 2 of 0 stands for the default angle of 180.
  order(u, UnitAction::FOLLOW_UNIT, 0, 5000, followed, angle ? angle : 180, distance, true);
  // The target is forgotten so that later steps do not chase it away from the followed unit.
  u.target_recno = 0;
  return true;
}

// Keeping up comes before the alert, so a unit that has fallen behind follows even with enemies
// near.
int32_t follow_unit(Unit& u, const Melee& m, int32_t slack, bool bearing_limit) {
  const int32_t followed = task_param(u, 1);
  if (keep_up(u, followed, slack)) return 1;
  const int32_t t = current_target(u);
  if (alert(u, "E", 0, m)) return 1;
  // The followed unit's own target decides below whether this unit may look beyond range 1.
  const int32_t lt = unit_exists(followed) ? target_of(followed) : 0;
  set_targeting(u, NEAREST_HIGH_PRIORITY);
  const int32_t a1 = first_search(u, "E", 0, false);
  if (close_check(u, "E", 0, a1)) return 1;
  if (a1 > 0) {
    approach(u, a1);
    return 1;
  }
  // While the followed unit has no target, this one does not seek distant enemies or return to its
  // old target.
  if (lt == 0) {
    set_mode(u, IDLE);
    return 1;
  }
  // This search is centred on the unit itself, not on its leader.
  int32_t e = wide_search(u, "E", 0, false, bearing_limit);
  if (e <= 0) {
    if (t == 0 || beyond_range3(u, t)) {
      set_mode(u, IDLE);
      return 1;
    }
    e = t;
  }
  approach(u, e, 70);
  return 1;
}

// ---- the attack-move ---------------------------------------------------------------------------

int32_t attack_move(Unit& u, const Melee& m, bool special) {
  if (alert(u, "E", 0, moving(m))) return 1;
  if (!special) set_targeting(u, NEAREST_HIGH_PRIORITY);
  const int32_t a1 = search(u, "E", range(u, 1), true);
  if (!special && close_check(u, "E", 0, a1)) return 1;
  if (a1 <= 0) {
    const int32_t x = task_param(u, 1), y = task_param(u, 2), z = task_param(u, 3);
    // The march has priority 0, below the 1 of an approach.
    order(u, UnitAction::MOVE_TO_TARGET, 0, 30000, x, y, z);
    const float dz = u.position.z - float(z);
    // Arrival is measured in three dimensions: 120 along the ground and 160 in height make exactly
    // 200, which still ends the task.
    if (std::sqrt(ground_dist(u, float(x), float(y)) * ground_dist(u, float(x), float(y)) + dz * dz) <=
        200.0f)
      end_task(u);
    // Set on each marching step, not just on arrival.
    set_mode(u, IDLE);
    return 1;
  }
  approach(u, a1);
  return 1;
}

}  // namespace

int32_t UnitScript::fight_light_infantry(Unit& u) {
  return fight_infantry(u, LIGHT_INFANTRY, false);
}

int32_t UnitScript::fight_heavy_infantry(Unit& u) {
  return fight_infantry(u, HEAVY_INFANTRY, true);
}

int32_t UnitScript::fight_light_general(Unit& u) {
  return fight_general(u, LIGHT_GENERAL, true);
}

// The bearing limit is shared out the other way round than among the infantry: the light general
// has it and the heavy one does not.
int32_t UnitScript::fight_heavy_general(Unit& u) {
  return fight_general(u, HEAVY_GENERAL, false);
}

// This step has no close check and so no dodge. It keeps the targeting it has until the wide
// search changes it.
int32_t UnitScript::fight_special_general(Unit& u) {
  const int32_t t = current_target(u);
  if (alert(u, "E", 0, SPECIAL_GENERAL)) return 1;
  int32_t a1 = first_search(u, "E", 0, true);
  if (a1 <= 0) {
    // Tried only when the first search finds no one; the step then goes on whatever the guard did.
    projectile_guard(u);
    if (task_param(u, 1) != 0) return 1;
    a1 = wide_search(u, "E", 0, true, false);
    if (a1 <= 0) {
      // The old target is kept here without a test against range 3.
      if (t == 0) return 1;
      a1 = t;
    }
  }
  approach(u, a1);
  return 1;
}

int32_t UnitScript::attack_place_light_general(Unit& u) {
  return attack_place_general(u, LIGHT_GENERAL, true);
}

int32_t UnitScript::attack_place_heavy_general(Unit& u) {
  return attack_place_general(u, HEAVY_GENERAL, false);
}

int32_t UnitScript::attack_place_special_general(Unit& u) {
  const int32_t place = task_param(u, 1);
  const int32_t t = current_target(u);
  if (alert(u, "E", 0, SPECIAL_GENERAL)) return 1;
  // Here the guard comes before the first search, so it is tried whether or not an enemy is near,
  // provided the alert did not end the step.
  projectile_guard(u);
  int32_t a1 = first_search(u, "E", 0, false);
  if (a1 <= 0) a1 = wide_search(u, "E", 0, true, false);
  if (a1 <= 0) {
    // Any old target is enough to put off the walk to the place; its distance is not tested.
    if (t == 0) return give_up_for_place(u, place);
    a1 = t;
  }
  approach(u, a1);
  return 1;
}

int32_t UnitScript::defend_place_light_infantry(Unit& u) {
  return defend_place(u, LIGHT_INFANTRY, DEFENDING_INFANTRY, false);
}

int32_t UnitScript::defend_place_heavy_infantry(Unit& u) {
  return defend_place(u, HEAVY_INFANTRY, DEFENDING_INFANTRY, true);
}

int32_t UnitScript::defend_place_light_general(Unit& u) {
  return defend_place(u, LIGHT_GENERAL, DEFENDING_GENERAL, true);
}

int32_t UnitScript::defend_place_heavy_general(Unit& u) {
  return defend_place(u, HEAVY_GENERAL, DEFENDING_GENERAL, false);
}

int32_t UnitScript::defend_place_special_general(Unit& u) {
  const int32_t place = task_param(u, 1);
  const int32_t t = current_target(u);
  // The raised strike priority of 4 applies here; the counter guard takes no priority.
  if (alert(u, "EP", place, defending(SPECIAL_GENERAL), true)) return 1;
  projectile_guard(u);
  int32_t a1 = first_search(u, "EP", place, false);
  if (a1 <= 0) a1 = wide_search(u, "EP", place, true, false);
  if (a1 <= 0) {
    // The old target must still be inside the place, but its distance does not matter.
    if (t == 0 || !inside_place(place, t)) return give_up_for_place(u, place);
    a1 = t;
  }
  approach(u, a1);
  return 1;
}

int32_t UnitScript::follow_unit_light_general(Unit& u) {
  return follow_unit(u, LIGHT_GENERAL, 200, true);
}

// The heavy general sets off after 150 beyond the follow distance, 50 sooner than the other two.
int32_t UnitScript::follow_unit_heavy_general(Unit& u) {
  return follow_unit(u, HEAVY_GENERAL, 150, false);
}

// Follows the same path as follow_unit, with the projectile guard in place of the close check, and
// keeps an old target without testing range 3.
int32_t UnitScript::follow_unit_special_general(Unit& u) {
  const int32_t followed = task_param(u, 1);
  if (keep_up(u, followed, 200)) return 1;
  const int32_t t = current_target(u);
  if (alert(u, "E", 0, SPECIAL_GENERAL)) return 1;
  const int32_t lt = unit_exists(followed) ? target_of(followed) : 0;
  projectile_guard(u);
  const int32_t a1 = first_search(u, "E", 0, false);
  if (a1 > 0) {
    approach(u, a1);
    return 1;
  }
  // As in follow_unit, a followed unit without a target holds this one back from the wide search.
  if (lt == 0) {
    set_mode(u, IDLE);
    return 1;
  }
  int32_t e = wide_search(u, "E", 0, false, false);
  if (e <= 0) {
    if (t == 0) {
      set_mode(u, IDLE);
      return 1;
    }
    e = t;
  }
  approach(u, e, 70);
  return 1;
}

int32_t UnitScript::attack_move_light_infantry(Unit& u) {
  return attack_move(u, LIGHT_INFANTRY, false);
}

int32_t UnitScript::attack_move_light_general(Unit& u) {
  return attack_move(u, LIGHT_GENERAL, false);
}

int32_t UnitScript::attack_move_special_general(Unit& u) {
  return attack_move(u, SPECIAL_GENERAL, true);
}

int32_t UnitScript::attack_move_heavy_infantry(Unit& u) {
  return attack_move(u, HEAVY_INFANTRY, false);
}

// The heavy general moves and strikes as the heavy infantry does.
int32_t UnitScript::attack_move_heavy_general(Unit& u) {
  return attack_move(u, HEAVY_INFANTRY, false);
}
