// The archers' and their captains' react routines and task steps. An archer keeps enemies beyond
// range 1, shoots only along a line the ground leaves clear, and otherwise closes in to within its
// shooting distance; the gate shooters also shoot at enemy gates and powder kegs.
#include <strings.h>

#include <algorithm>
#include <cmath>

#include "ai/unit_ai_calls.h"
#include "ai/unit_script_res.h"
#include "foundation/misc.h"
#include "units/unit.h"
#include "units/unit_action.h"
#include "units/unit_array.h"
#include "units/unit_queries.h"
#include "units/unit_res.h"

using namespace unit_ai;

namespace {

// Every unit search of the archers keeps to 65 degrees above or below the searcher.
constexpr int32_t ELEVATION = 65;

constexpr const char* GATE_SHOOTER = "ENGLISH_EX_ARCHER";
constexpr const char* GATE_SHOOTER_CAPTAIN = "ENGLISH_EX_ARCHER_CAPTAIN";

enum Kind { ARCHER, CAPTAIN };

int32_t find(Unit& u, const char* filter, int32_t r, bool from_leader = false, int32_t place = 0) {
  return search(u, filter, r, from_leader, place, 0, ELEVATION);
}

bool named(const Unit& u, const char* name) {
  const UnitType* t = unit_res[u.unit_type];
  return t && strcasecmp(t->name, name) == 0;
}

// A closed enemy gate or standing wall, else an enemy keg, within the range.
int32_t gate_or_keg(Unit& u, int32_t r) {
  const int32_t g = u.search_for_item("EGC", r, false);
  return g > 0 ? g : std::max(0, u.search_for_item("EK", r, false));
}

bool blocked(Unit& u, int32_t target) {
  return u.line_of_fire_blocked(target) == 1;
}

int32_t shot(Unit& u, int32_t kind, int32_t target) {
  if (misc.random(10) < accuracy(u)) {
    u.accuracy = u.base_accuracy();
    order(u, UnitAction::SHOOT, 2, 1500, kind, target);
  }
  return 1;
}

void keep_away(Unit& u, int32_t c) {
  order(u, UnitAction::APPROACH_ENEMY, 1, 30000, c, range(u, 1), 400);
}

int32_t close_in(Unit& u, int32_t enemy) {
  order(u, UnitAction::APPROACH_ENEMY, 1, 30000, enemy, range(u, 2) - 400, 400);
  return 1;
}

bool beyond_range3(Unit& u, int32_t t) {
  return unit_dist(u, t) > float(range(u, 3));
}

// The scan, the keeping away and the aim that open most steps. True when the step ends here.
// `defended_place` has its view angle cleared once the archer takes aim.
bool scan_and_aim(Unit& u, const char* filter, int32_t place, const char* gate_shooter,
                  int32_t defended_place = 0) {
  const int32_t r2 = range(u, 2);
  const int32_t e = find(u, filter, r2, false, place);
  const int32_t c = find(u, filter, range(u, 1), false, place);
  const int32_t g = gate_shooter && named(u, gate_shooter) ? gate_or_keg(u, r2) : 0;
  if (c > 0) {
    keep_away(u, c);
    return true;
  }
  set_mode(u, e > 0 || g > 0 ? ATTACK : ACTIVE);
  if (!is_attack_mode(u)) return false;
  if (defended_place) set_place_view_angle(defended_place, 0.0f);
  if (e > 0 && blocked(u, e)) {
    set_mode(u, ACTIVE);
  } else if (e > 0) {
    turn_to_unit(u, e, 3);
    shot(u, 1, e);
    return true;
  }
  if (g > 0) {
    turn_to_item(u, g, 3);
    shot(u, 2, g);
    return true;
  }
  return is_attack_mode(u);
}

// The enemy to close in on when none is within range 2 of the leader: the current target while it
// stays within range 3; 0 when the step ends idle.
int32_t enemy_or_target(Unit& u, int32_t t) {
  const int32_t m = find(u, "E", range(u, 2), true);
  if (m > 0) return m;
  if (t == 0 || beyond_range3(u, t)) {
    set_mode(u, IDLE);
    return 0;
  }
  return t;
}

int32_t fight(Unit& u, Kind kind) {
  const int32_t t = current_target(u);
  if (kind == ARCHER && leader_of(u) > 0) {
    if (find(u, "L", 1000) == 0) {
      order(u, UnitAction::FOLLOW_FORMATION, 2, 10000, 0, 0, 0, true);
      u.target_recno = 0;
      return 1;
    }
    if (t == 0) order(u, UnitAction::FOLLOW_FORMATION, -2, 10000, 0, 0, 0, true);
  }
  if (scan_and_aim(u, "E", 0, kind == ARCHER ? GATE_SHOOTER : GATE_SHOOTER_CAPTAIN)) return 1;
  if (task_param(u, 1) != 0) {
    set_mode(u, IDLE);
    return 1;
  }
  const int32_t m = enemy_or_target(u, t);
  return m > 0 ? close_in(u, m) : 1;
}

void walk_to_place(Unit& u, int32_t place) {
  order(u, UnitAction::APPROACH_PLACE, 0, 30000, place, 0, 0, true);
}

int32_t defend_place(Unit& u, Kind kind) {
  const int32_t place = task_param(u, 1);
  const int32_t t = current_target(u);
  if (kind == ARCHER && leader_of(u) > 0 && t == 0)
    order(u, UnitAction::FOLLOW_FORMATION, -2, 10000, 0, 0, 0, true);
  if (scan_and_aim(u, "EP", place, kind == ARCHER ? GATE_SHOOTER : GATE_SHOOTER_CAPTAIN, place)) return 1;
  int32_t m = find(u, "EP", range(u, 2), true, place);
  if (m <= 0) {
    if (t != 0 && inside_place(place, t) && !beyond_range3(u, t)) {
      m = t;
    } else {
      set_mode(u, IDLE);
      if (kind == CAPTAIN) walk_to_place(u, place);
      return 1;
    }
  }
  return close_in(u, m);
}

// The archer stands on a tower or wall: it shoots at what it sees within param1 and never moves.
int32_t tower_attack(Unit& u, Kind kind) {
  const int32_t reach = task_param(u, 1);
  set_targeting(u, NEAREST_ARCHER);
  const int32_t e = find(u, "E", reach);
  int32_t item = 0;
  if (kind == ARCHER && named(u, GATE_SHOOTER)) item = gate_or_keg(u, range(u, 2));
  if (kind == CAPTAIN && named(u, GATE_SHOOTER_CAPTAIN)) item = gate_or_keg(u, reach);
  set_mode(u, e > 0 || item > 0 ? ATTACK : ACTIVE);
  if (!is_attack_mode(u)) return 1;
  if (e > 0 && !blocked(u, e)) {
    turn_to_unit(u, e, 3);
    shot(u, 1, e);
  }
  if (item > 0) {
    turn_to_item(u, item, 3);
    shot(u, 2, item);
  }
  return 1;
}

int32_t attack_unit(Unit& u) {
  const int32_t t = task_param(u, 1);
  if (is_attacked(u.recno) || !unit_exists(t) || unit_dead(t)) {
    end_task(u);
    return 1;
  }
  if (unit_dist(u, t) < float(range(u, 2))) {
    set_mode(u, ATTACK);
    if (blocked(u, t)) {
      set_mode(u, ACTIVE);
    } else {
      turn_to_unit(u, t, 4);
      shot(u, 1, t);
    }
    if (is_attack_mode(u)) return 1;
  }
  return close_in(u, t);
}

int32_t attack_item(Unit& u, Kind kind) {
  const int32_t i = task_param(u, 1);
  if (is_attacked(u.recno)) {
    end_task(u);
    return 1;
  }
  // A deleted item stands at distance 0 and is no box: the task ends.
  if (item_dist(u, i) < float(range(u, 2))) {
    set_mode(u, ATTACK);
    if (!is_item_box(i)) {
      end_task(u);
      return 1;
    }
    if (kind == ARCHER) {
      shot(u, 2, i);
    } else {
      turn_to_item(u, i, 4);
      order(u, UnitAction::SHOOT, 3, 1500, 2, i);
    }
    return 1;
  }
  order(u, UnitAction::APPROACH_ITEM, 1, 30000, i, range(u, 2) - 400, 400);
  return 1;
}

int32_t attack_move(Unit& u) {
  const int32_t e = find(u, "E", range(u, 2));
  const int32_t c = find(u, "E", range(u, 1));
  if (c > 0) {
    keep_away(u, c);
    return 1;
  }
  set_mode(u, e > 0 ? ATTACK : ACTIVE);
  if (e > 0) {
    if (blocked(u, e)) {
      set_mode(u, ACTIVE);
    } else {
      turn_to_unit(u, e, 3);
      shot(u, 1, e);
      return 1;
    }
  }
  const int32_t x = task_param(u, 1), y = task_param(u, 2), z = task_param(u, 3);
  order(u, UnitAction::MOVE_TO_TARGET, 0, 30000, x, y, z);
  const float flat = ground_dist(u, float(x), float(y)), dz = u.position.z - float(z);
  if (std::sqrt(flat * flat + dz * dz) <= 200.0f) end_task(u);
  set_mode(u, IDLE);
  return 1;
}

}  // namespace

int32_t UnitScript::fight_archer(Unit& u) {
  return fight(u, ARCHER);
}
int32_t UnitScript::fight_archer_general(Unit& u) {
  return fight(u, CAPTAIN);
}

int32_t UnitScript::attack_place_archer_general(Unit& u) {
  const int32_t place = task_param(u, 1);
  const int32_t t = current_target(u);
  if (scan_and_aim(u, "E", 0, GATE_SHOOTER_CAPTAIN)) return 1;
  int32_t m = find(u, "E", range(u, 2));
  if (m <= 0) {
    if (t == 0 || beyond_range3(u, t)) {
      walk_to_place(u, place);
      return 1;
    }
    m = t;
  }
  return close_in(u, m);
}

int32_t UnitScript::defend_place_archer(Unit& u) {
  return defend_place(u, ARCHER);
}
int32_t UnitScript::defend_place_archer_general(Unit& u) {
  return defend_place(u, CAPTAIN);
}
int32_t UnitScript::tower_attack_archer(Unit& u) {
  return tower_attack(u, ARCHER);
}
int32_t UnitScript::tower_attack_archer_general(Unit& u) {
  return tower_attack(u, CAPTAIN);
}

int32_t UnitScript::follow_unit_archer_general(Unit& u) {
  const int32_t followed = task_param(u, 1);
  const Unit* f = unit_array[followed];
  const float d = f ? ground_dist(u, f->position.x, f->position.y) : 0.0f;
  const int32_t distance = follow_distance(followed);
  if (d > float(distance + 150)) {
    const int32_t angle = task_param(u, 2);
    order(u, UnitAction::FOLLOW_UNIT, -1, 5000, followed, angle ? angle : 180, distance, false);
    u.target_recno = 0;
    return 1;
  }
  const int32_t t = current_target(u);
  if (scan_and_aim(u, "E", 0, GATE_SHOOTER_CAPTAIN)) return 1;
  const int32_t m = enemy_or_target(u, t);
  return m > 0 ? close_in(u, m) : 1;
}

int32_t UnitScript::rts_attack_unit_archer(Unit& u) {
  return attack_unit(u);
}
int32_t UnitScript::rts_attack_unit_archer_general(Unit& u) {
  return attack_unit(u);
}
int32_t UnitScript::rts_attack_item_archer(Unit& u) {
  return attack_item(u, ARCHER);
}
int32_t UnitScript::rts_attack_item_archer_general(Unit& u) {
  return attack_item(u, CAPTAIN);
}
int32_t UnitScript::attack_move_archer(Unit& u) {
  return attack_move(u);
}
int32_t UnitScript::attack_move_archer_general(Unit& u) {
  return attack_move(u);
}

// The shot, kind 1 at a unit and 2 at an item.
int32_t UnitScript::react_archer(Unit& u, int32_t shot_kind, int32_t target) {
  return shot(u, shot_kind, target);
}
int32_t UnitScript::react_archer_general(Unit& u, int32_t shot_kind, int32_t target) {
  return shot(u, shot_kind, target);
}
