// The siege engines: cannon, autobow, battering ram and trebuchet. An engine thinks only while its
// crew stands at its points: without movers it does not move, without firers it does not shoot.
// Items named by a task (scripts and saves fill them) are looked up through `item_array` on every
// use; a record that is gone or of another class answers as absent.
#include <cmath>
#include <numbers>

#include "ai/unit_ai_calls.h"
#include "ai/unit_script_res.h"
#include "data/item_res.h"
#include "foundation/misc.h"
#include "items/item.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "physics/physis_sys.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_action.h"
#include "units/unit_crew.h"
#include "units/unit_orders.h"
#include "units/unit_queries.h"

using namespace unit_ai;

namespace {

// Unit searches of the engines keep within 65 degrees of elevation.
constexpr int32_t ELEVATION = 65;

struct Crew {
  bool movers, firers;
};

Crew crew_of(const Unit& u) {
  return {is_all_attached(u.recno, "M") == 1, is_all_attached(u.recno, "F") == 1};
}

int32_t find(Unit& u, const char* filter, int32_t range, int32_t place = 0, int32_t bearing = 0) {
  return search(u, filter, range, false, place, bearing, ELEVATION);
}

// The item when it still exists; null for a deleted or unknown record.
Item* item_of(int32_t i) {
  return item_array[i];
}

bool is_gate(int32_t i) {
  Item* it = item_of(i);
  return it && it->as_gate();
}

// A box, a gate or a wall (towers are walls).
bool is_target_item(int32_t i) {
  Item* it = item_of(i);
  return it && (it->as_box() || it->as_gate() || it->as_wall());
}

void shoot_item(Unit& u, int32_t item, int32_t priority, int32_t time_ms) {
  order(u, UnitAction::SHOOT, priority, time_ms, 2, item);
}

bool line_clear(Unit& u, int32_t e) {
  return u.line_of_fire_blocked(e) == 0;
}

// `get_item_angle_diff`: the item's bearing from the facing, whole degrees.
int32_t item_angle(const Unit& u, int32_t item) {
  return item_of(item) ? int32_t(u.bearing_to_item(item)) : 0;
}

// The search range of the cannon: wider for a body of collision kind 11.
int32_t cannon_range(const Unit& u) {
  const Actor* body = u.own_actor;
  const CollisionObject* c = body && body->collision ? physis_sys.get(body->collision) : nullptr;
  return c && c->kind == 11 ? 2500 : 1600;
}

// Steps 2 to 7 of the cannon's fight: true when the step ends here.
bool cannon_engage(Unit& u, const Crew& crew) {
  const int32_t r = cannon_range(u);
  if (!crew.firers) return true;
  int32_t e = find(u, "S", r);
  if (e == 0) e = find(u, "E", r);
  const int32_t g = u.search_for_item("EC", 3000, false);
  set_mode(u, e || g ? ATTACK : ACTIVE);
  if (is_attack_mode(u)) {
    if (g) {
      turn_to_item(u, g, 3);
      shoot_item(u, g, 2, 1500);
      return true;
    }
    if (e && line_clear(u, e)) {
      turn_to_unit(u, e, 3);
      UnitScript::react_cannon(u, 1, e);
      return true;
    }
    set_mode(u, ACTIVE);
  }
  return is_attack_mode(u);
}

// Steps 7 to 9 of the cannon's fight: the walk to an enemy gate or wall, else idle.
void seek_structure(Unit& u) {
  if (is_attack_mode(u)) return;
  if (task_param(u, 1) == 0) {
    if (const int32_t g = u.search_for_item("EC", 4000, false)) {
      order(u, UnitAction::APPROACH_ITEM, 1, 30000, g, 800, 400);
      return;
    }
  }
  set_mode(u, IDLE);
}

int32_t fight_cannon(Unit& u, const Crew& crew) {
  if (leader_of(u) >= 1 && find(u, "L", 1000) == 0) {
    order(u, UnitAction::FOLLOW_FORMATION, 2, 10000, 0, 0, 0, true);
    u.target_recno = 0;
    return 1;
  }
  if (cannon_engage(u, crew)) return 1;
  seek_structure(u);
  return 1;
}

int32_t attack_move_cannon(Unit& u, const Crew& crew) {
  if (cannon_engage(u, crew)) return 1;
  const int32_t x = task_param(u, 1), y = task_param(u, 2), z = task_param(u, 3);
  order(u, UnitAction::MOVE_TO_TARGET, 0, 30000, x, y, z);
  const float g = ground_dist(u, float(x), float(y)), dz = u.position.z - float(z);
  if (std::sqrt(g * g + dz * dz) <= 200.0f) end_task(u);
  set_mode(u, IDLE);
  return 1;
}

int32_t rts_attack_unit_cannon(Unit& u) {
  const int32_t t = task_param(u, 1);
  if (is_attacked(u.recno) || !unit_exists(t) || unit_dead(t)) {
    end_task(u);
    return 1;
  }
  if (unit_dist(u, t) < float(range(u, 2))) {
    set_mode(u, ATTACK);
    if (!line_clear(u, t)) {
      set_mode(u, ACTIVE);
    } else {
      turn_to_unit(u, t, 4);
      UnitScript::react_cannon(u, 1, t);
      return 1;
    }
  }
  order(u, UnitAction::APPROACH_ENEMY, 1, 30000, t, range(u, 2) - 2000, 2000);
  return 1;
}

// The hit points of a gate, or of a wall or tower; 999 for any other item.
int32_t structure_hp(Item& it) {
  if (it.as_gate() || it.as_wall()) return it.structure_hit_points();
  return 999;
}

int32_t rts_attack_item_cannon(Unit& u) {
  const int32_t i = task_param(u, 1);
  Item* it = item_of(i);
  if (is_attacked(u.recno) || !it) {
    end_task(u);
    return 1;
  }
  if (structure_hp(*it) <= 0) {
    end_task(u);
    return 1;
  }
  const int32_t reach = range(u, 2);
  if (item_dist(u, i) < float(reach)) {
    set_mode(u, ATTACK);
    if (!is_target_item(i)) {
      end_task(u);
      return 1;
    }
    const int32_t rotation = rotation_to_item(u, i);
    const float facing = u.get_facing() * float(180.0 / std::numbers::pi);
    int32_t a = int32_t(std::lround(float(rotation) - facing)) % 360;
    if (a < 0) a += 360;
    if (a < 2 || a > 358)
      shoot_item(u, i, 3, 1500);
    else
      order(u, UnitAction::TURN, 3, 2500, rotation);
    return 1;
  }
  const ItemInfo* info = item_res[it->item_type];
  const int32_t half_width = info ? info->width / 2 : 0;
  order(u, UnitAction::APPROACH_ITEM, 1, 30000, i, reach + half_width, 400);
  return 1;
}

int32_t fight_trebuchet(Unit& u, const Crew& crew) {
  if (!crew.firers) return 1;
  int32_t e = find(u, "S", 1600);
  if (e == 0) e = find(u, "E", 1600, 0, 90);
  const int32_t g = u.search_for_item("EC", 3200, false);
  set_mode(u, e || g ? ATTACK : ACTIVE);
  if (is_attack_mode(u)) {
    if (g) {
      shoot_item(u, g, 2, 5000);
      return 1;
    }
    if (e && line_clear(u, e)) {
      UnitScript::react_trebuchet(u, 1, e);
      return 1;
    }
    set_mode(u, ACTIVE);
  }
  seek_structure(u);
  return 1;
}

int32_t attack_place_trebuchet(Unit& u) {
  const int32_t e = find(u, "EP", 16384, task_param(u, 1));
  set_mode(u, e ? ATTACK : ACTIVE);
  if (is_attack_mode(u)) {
    turn_to_unit(u, e, 3);
    UnitScript::react_trebuchet(u, 1, e);
  } else {
    set_mode(u, IDLE);
  }
  return 1;
}

// A trebuchet does not move towards a target this far or farther.
int32_t trebuchet_reach(const Unit& u) {
  return 3 * range(u, 4);
}

int32_t rts_attack_unit_trebuchet(Unit& u) {
  const int32_t t = task_param(u, 1);
  if (is_attacked(u.recno) || !unit_exists(t) || unit_dead(t)) {
    end_task(u);
    return 1;
  }
  if (unit_dist(u, t) >= float(trebuchet_reach(u))) return 1;
  set_mode(u, ATTACK);
  if (!line_clear(u, t)) {
    set_mode(u, ACTIVE);
    return 1;
  }
  turn_to_unit(u, t, 4);
  UnitScript::react_trebuchet(u, 1, t);
  return 1;
}

int32_t rts_attack_item_trebuchet(Unit& u) {
  const int32_t i = task_param(u, 1);
  if (is_attacked(u.recno)) {
    end_task(u);
    return 1;
  }
  if (item_dist(u, i) >= float(trebuchet_reach(u))) return 1;
  set_mode(u, ATTACK);
  if (!is_target_item(i)) {
    end_task(u);
    return 1;
  }
  turn_to_item(u, i, 4);
  shoot_item(u, i, 3, 1500);
  return 1;
}

int32_t fight_autobow(Unit& u) {
  set_targeting(u, NEAREST_ARCHER);
  const int32_t e = find(u, "E", 3000, 0, 10);
  set_mode(u, e ? ATTACK : ACTIVE);
  if (!is_attack_mode(u) || e == 0) return 1;
  const int32_t a = int32_t(u.bearing_to_unit(e));
  if (a >= -9 && a <= 9)
    UnitScript::react_autobow(u, 1, e);
  else
    u.target_recno = 0;
  return 1;
}

// In striking reach of the item: with movers the ram turns to it, without them it strikes only
// within 30 degrees of its facing.
void ram_blow(Unit& u, int32_t item, const Crew& crew) {
  if (crew.movers) {
    turn_to_item(u, item, 4);
  } else {
    const int32_t a = item_angle(u, item);
    if (a < -30 || a > 30) return;
  }
  set_mode(u, ATTACK);
  UnitScript::react_battering_ram(u, 0, 0);
}

int32_t special_battering_ram(Unit& u, const Crew& crew) {
  set_mode(u, IDLE);
  const int32_t gate = task_param(u, 3);
  if (is_gate(gate) && item_of(gate)->gate_state() == 0) {
    if (item_dist(u, gate) < 300.0f) {
      ram_blow(u, gate, crew);
      return 1;
    }
    if (!crew.movers) return 1;
  }
  set_mode(u, ACTIVE);
  order(u, UnitAction::MOVE_ON_TRACK, 1, 30000, task_param(u, 1), task_param(u, 2));
  return 1;
}

int32_t rts_attack_item_battering_ram(Unit& u, const Crew& crew) {
  const int32_t i = task_param(u, 1);
  Item* it = item_of(i);
  if (!it) {
    end_task(u);
    return 1;
  }
  set_mode(u, IDLE);
  float reach = 0.0f;
  int32_t hp = 999;
  if (it->as_gate()) {
    if (it->gate_state() != 0) return 1;
    reach = 300.0f, hp = it->structure_hit_points();
  } else if (it->as_wall()) {
    reach = 400.0f, hp = it->structure_hit_points();
  }
  if (hp <= 0) {
    end_task(u);
    return 1;
  }
  if (item_dist(u, i) < reach) {
    ram_blow(u, i, crew);
    return 1;
  }
  if (crew.movers) {
    set_mode(u, ACTIVE);
    order(u, UnitAction::APPROACH_ITEM, 1, 30000, i, 100, 100);
  }
  return 1;
}

// The opening of the cannon, trebuchet and ram: false when the engine does not think on.
bool engine_opening(Unit& u, bool dead, Crew& crew) {
  set_targeting(u, WEAKEST);
  if (dead || is_attacked(u.recno)) return false;
  crew = crew_of(u);
  if (!crew.movers && !crew.firers) {
    stop_all_order(u.recno);
    return false;
  }
  return true;
}

enum Engine { CANNON, TREBUCHET };

// The routing of the cannon and the trebuchet by task code.
int32_t route_gun(Unit& u, Engine kind, const Crew& crew) {
  const bool cannon = kind == CANNON;
  switch (task_code(u)) {
    case UnitTask::RTS_MOVE_TO:
      return crew.movers ? UnitScript::do_rts_move(u) : 1;
    case UnitTask::FORMATION_MOVE:
      if (!crew.movers) return 1;
      return cannon ? attack_move_cannon(u, crew) : UnitScript::do_rts_move(u);
    case UnitTask::APPROACH_PLACE:
      return crew.movers ? UnitScript::do_approach_place(u) : 1;
    case UnitTask::NONE:
    case UnitTask::RETREAT:
      if (!crew.firers) return 1;
      return cannon ? fight_cannon(u, crew) : fight_trebuchet(u, crew);
    case UnitTask::ATTACK_PLACE:
      if (!crew.firers) return 1;
      return cannon ? fight_cannon(u, crew) : attack_place_trebuchet(u);
    case UnitTask::RTS_ATTACK_UNIT:
      if (!crew.firers) return 1;
      return cannon ? rts_attack_unit_cannon(u) : rts_attack_unit_trebuchet(u);
    case UnitTask::RTS_ATTACK_ITEM:
      if (!crew.firers) return 1;
      return cannon ? rts_attack_item_cannon(u) : rts_attack_item_trebuchet(u);
    default:  // IDLE and any other code
      return 1;
  }
}

}  // namespace

int32_t UnitScript::think_cannon(Unit& u) {
  Crew crew{};
  if (!engine_opening(u, u.is_dead(), crew)) return 1;
  return route_gun(u, CANNON, crew);
}

int32_t UnitScript::think_trebuchet(Unit& u) {
  Crew crew{};
  if (!engine_opening(u, u.is_dead(), crew)) return 1;
  return route_gun(u, TREBUCHET, crew);
}

int32_t UnitScript::think_autobow(Unit& u) {
  set_targeting(u, WEAKEST);
  if (u.is_dead() || is_attacked(u.recno)) return 1;
  if (task_code(u) == UnitTask::NONE) fight_autobow(u);
  return 1;
}

int32_t UnitScript::think_battering_ram(Unit& u) {
  Crew crew{};
  if (!engine_opening(u, u.action == act::DIE, crew)) return 1;
  switch (task_code(u)) {
    case UnitTask::RTS_MOVE_TO:
    case UnitTask::FORMATION_MOVE:
      return crew.movers ? do_rts_move(u) : 1;
    case UnitTask::RTS_ATTACK_ITEM:
      return crew.firers ? rts_attack_item_battering_ram(u, crew) : 1;
    case UnitTask::SPECIAL + 1:
      return special_battering_ram(u, crew);
    default:
      return 1;
  }
}

int32_t UnitScript::react_cannon(Unit& u, int32_t shot_kind, int32_t target) {
  if (misc.random(10) < 4) order(u, UnitAction::SHOOT, 2, 1500, shot_kind, target);
  return 1;
}

int32_t UnitScript::react_trebuchet(Unit& u, int32_t shot_kind, int32_t target) {
  order(u, UnitAction::SHOOT, 2, 5000, shot_kind, target);
  return 1;
}

int32_t UnitScript::react_autobow(Unit& u, int32_t shot_kind, int32_t target) {
  order(u, UnitAction::SHOOT, 2, 1500, shot_kind, target);
  return 1;
}

int32_t UnitScript::react_battering_ram(Unit& u, int32_t, int32_t) {
  if (is_all_attached(u.recno, "F") == 1 && misc.random(10) < 5)
    order(u, UnitAction::COMBO_ATTACK, 2, 1500, string_to_order_para("A", 1), string_to_order_para("A", 2));
  return 1;
}
