// The plain commands: move to a point, walk to a place, leave the battle through a place, attack one
// named unit or item, and take a crew point of a siege weapon.
#include <cmath>

#include "ai/melee_steps.h"
#include "ai/unit_ai_calls.h"
#include "ai/unit_script_res.h"
#include "units/unit.h"
#include "units/unit_action.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_crew.h"
#include "units/unit_orders.h"
#include "units/unit_queries.h"
#include "units/unit_res.h"
#include "units/unit_state.h"

using namespace unit_ai;

namespace {

// Selects what attack_unit tries before striking: HEAVY_GUARD calls heavy_guard with the priority
// below, COUNTER_GUARD calls counter_guard, and NO_GUARD goes straight to the strike.
enum Guard { NO_GUARD, HEAVY_GUARD, COUNTER_GUARD };

// Whether t is in striking reach, the guard, and the approach's distances.
struct Attacker {
  float strike_below;  // strikes while the distance is below this
  Guard guard;
  // Read for HEAVY_GUARD alone; the rows with another guard hold 0 here.
  int32_t guard_priority;
  React react;
  // Handed on unchanged as the last two arguments of the APPROACH_ENEMY order.
  int32_t approach_near, approach_spread;
};

constexpr Attacker LIGHT_INFANTRY{200, NO_GUARD, 0, UnitScript::react_light_infantry, 100, 100};
constexpr Attacker LIGHT_GENERAL{200, NO_GUARD, 0, UnitScript::react_light_general, 100, 100};
constexpr Attacker SPECIAL_GENERAL{200, COUNTER_GUARD, 0, UnitScript::react_special_general, 100, 100};
// "at most 149": below 150 for whole distances, and so for all.
constexpr Attacker HEAVY_INFANTRY{150, HEAVY_GUARD, 4, UnitScript::react_heavy_infantry, 100, 50};
constexpr Attacker HEAVY_GENERAL{150, HEAVY_GUARD, 5, UnitScript::react_heavy_general, 100, 50};

// The task lasts over many steps: each one either ends it, guards or strikes in reach, or renews
// the approach. An attack on the unit itself ends the command, so that the unit is free to answer
// it.
int32_t attack_unit(Unit& u, const Attacker& a) {
  const int32_t t = task_param(u, 1);
  if (is_attacked(u.recno) || !unit_exists(t) || unit_dead(t)) {
    end_task(u);
    return 1;
  }
  // The comparison is strict: a heavy type at exactly 150 still approaches, and strikes at 149.
  if (unit_dist(u, t) < a.strike_below) {
    set_mode(u, ATTACK);
    // A guard that returns true takes up the whole step, so guard and strike are not both started
    // in one step.
    if (a.guard == HEAVY_GUARD && heavy_guard(u, t, a.guard_priority)) return 1;
    if (a.guard == COUNTER_GUARD && counter_guard(u, t)) return 1;
    strike(u, t, 4, a.react);
    return 1;
  }
  order(u, UnitAction::APPROACH_ENEMY, 1, 30000, t, a.approach_near, a.approach_spread);
  return 1;
}

// `boxes_only`: types 1 to 3 give up on anything that is not a box at once.
int32_t attack_item(Unit& u, React react, bool boxes_only) {
  const int32_t i = task_param(u, 1);
  // With boxes_only the item is tested before any walking. The heavy types pass false, so they
  // walk to within 150 of the item first and give up there if it is no box.
  if (is_attacked(u.recno) || (boxes_only && (!is_item_box(i) || !item_exists(i)))) {
    end_task(u);
    return 1;
  }
  if (item_dist(u, i) < 150.0f) {
    set_mode(u, ATTACK);
    if (is_item_box(i)) {
      turn_to_item(u, i, 4);
      react(u);
    } else {
      end_task(u);
    }
    return 1;
  }
  order(u, UnitAction::APPROACH_ITEM, 1, 30000, i, 100, 50);
  return 1;
}

}  // namespace

// The move order is renewed on each step, even the one that finds the unit arrived. Being attacked
// ends the task before any order is given.
int32_t UnitScript::do_rts_move(Unit& u) {
  if (is_attacked(u.recno)) {
    end_task(u);
    return 1;
  }
  const int32_t x = task_param(u, 1), y = task_param(u, 2), z = task_param(u, 3);
  order(u, UnitAction::MOVE_TO_TARGET, 99, 20000, x, y, z);
  // Riders, siege weapons and units with an update tier above 1 count as arrived from five times
  // as far away.
  float reach = float(unit_constants::reach_dt);
  if (u.get_horse() || unit_class(u) == UNIT_SIEGE_WEAPON || u.update_tier > 1) reach *= 5.0f;
  // The cast drops the fraction, so a difference of 30.9 becomes 30 and still passes; 31 does not.
  const int32_t height = int32_t(float(z) - u.position.z);
  // The ground distance below ignores height. Without this test a unit directly above or below the
  // point would count as arrived.
  if (height > 30 || height < -30) return 1;
  if (ground_dist(u, float(x), float(y)) <= reach) end_task(u);
  return 1;
}

// Nothing here ends the task: the walk is renewed on each step. A non-zero param 2 sets the
// order's last flag.
int32_t UnitScript::do_approach_place(Unit& u) {
  order(u, UnitAction::APPROACH_PLACE, 1, 3000, task_param(u, 1), 0, 0, task_param(u, 2) != 0);
  return 1;
}

// With param 3 below 1 the unit leaves at once from wherever it stands; otherwise it walks until
// it is inside the place.
int32_t UnitScript::do_retreat(Unit& u) {
  const int32_t place = task_param(u, 1);
  const int32_t walk_first = task_param(u, 3);
  order(u, UnitAction::APPROACH_PLACE, 99, 30000, place, 0, 0, true);
  if (inside_place(place, u.recno) || walk_first < 1) {
    set_unit_dead(u.recno);
    u.stop(0, 1);
    // The old task has to end before RETREAT is given again, or end_task would take away the new
    // one.
    end_task(u);
    give_task(u.recno, UnitTask::RETREAT, 99, 0, 0, 0, 0);
  }
  return 1;
}

int32_t UnitScript::rts_attack_unit_light_infantry(Unit& u) {
  return attack_unit(u, LIGHT_INFANTRY);
}
int32_t UnitScript::rts_attack_unit_light_general(Unit& u) {
  return attack_unit(u, LIGHT_GENERAL);
}
int32_t UnitScript::rts_attack_unit_special_general(Unit& u) {
  return attack_unit(u, SPECIAL_GENERAL);
}
int32_t UnitScript::rts_attack_unit_heavy_infantry(Unit& u) {
  return attack_unit(u, HEAVY_INFANTRY);
}
int32_t UnitScript::rts_attack_unit_heavy_general(Unit& u) {
  return attack_unit(u, HEAVY_GENERAL);
}

int32_t UnitScript::rts_attack_item_light_infantry(Unit& u) {
  return attack_item(u, react_light_infantry, true);
}
int32_t UnitScript::rts_attack_item_light_general(Unit& u) {
  return attack_item(u, react_light_general, true);
}
int32_t UnitScript::rts_attack_item_special_general(Unit& u) {
  return attack_item(u, react_special_general, true);
}
int32_t UnitScript::rts_attack_item_heavy_infantry(Unit& u) {
  return attack_item(u, react_heavy_infantry, false);
}
int32_t UnitScript::rts_attack_item_heavy_general(Unit& u) {
  return attack_item(u, react_heavy_general, false);
}

// A crewman already attached is either kept at his point or detached; one not yet attached picks a
// point, walks to it and tries to attach. The choice of point is kept in crew_position between
// steps.
int32_t UnitScript::push_weapon_light_infantry(Unit& u) {
  const int32_t w = task_param(u, 1);
  const int32_t reach = unit_constants::reach_dt;
  if (get_attaching_unit_recno(u.recno) > 0) {
    if (dist_to_attaching_point(u.recno) <= float(reach)) {
      // The weapon went while the crewman stood at his point: he takes up his own arms again.
      if (!unit_exists(u.manned_engine) || unit_dead(u.manned_engine)) {
        // The -1 marks that no point is chosen, so a later push makes a new search.
        u.manned_engine = 0, u.engine_slot = 0, u.crew_position = -1;
        u.clear_task();
        u.set_hand_item(0, 2, false, nullptr);
        u.set_hand_item(0, 3, true, nullptr);
        get_default_weapon(u.recno);
      }
    } else {
      // He has drifted out of reach of his point. Once detached, he goes through the walk and
      // attach part below on a later step.
      detach_unit(w, get_attaching_index(u.recno));
    }
    stop_all_order(u.recno);
    return 1;
  }
  if (can_attach(w) != 1) return 1;
  const char* kind = task_param(u, 2) != 0 ? "F" : "M";
  int32_t p = u.crew_position;
  // The search runs only while no point is chosen; later steps keep walking to the same one.
  if (p == -1) p = u.crew_position = get_nearest_attach_point(u.recno, w, kind);
  if (p < 0) {
    // No point of the wanted kind was found, so the other kind is tried once.
    if (u.crew_position == -1) {
      kind = kind[0] == 'F' ? "M" : "F";
      p = u.crew_position = get_nearest_attach_point(u.recno, w, kind);
      // The task records the kind taken.
      if (UnitTask* t = u.task.code ? &u.task : nullptr) t->param2 = kind[0] == 'F' ? 1 : 0;
    }
    if (p < 0) return 1;
  }
  // The point's position is read afresh on each step, so the walk keeps up with a weapon that
  // moves.
  order(u, UnitAction::MOVE_TO_TARGET, 10, 10000, get_nearest_attach_point_x(w, p),
        get_nearest_attach_point_y(w, p), get_nearest_attach_point_z(w, p));
  attach_unit(u.recno, w, kind, reach);
  return 1;
}
