// The camp horse, the cart, the citizen and the pig: units that never fight. Horses rear at enemies
// close by, pigs start and run about, citizens scatter from soldiers, wander or walk about a point,
// and carts and citizens trail the unit they follow.
#include <cmath>
#include <numbers>

#include "ai/unit_ai_calls.h"
#include "ai/unit_script_res.h"
#include "foundation/misc.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_action.h"
#include "units/unit_array.h"
#include "units/unit_orders.h"
#include "units/unit_queries.h"
#include "units/unit_task.h"
#include "units/units_imports.h"

using namespace unit_ai;

namespace {

constexpr int32_t EXTRA1 = 1, EXTRA2 = 2;  // SPECIAL_MOVEMENT's p1: the action EXTRA n
constexpr int32_t PIG_MARGIN = 50, CITIZEN_MARGIN = 80;
constexpr float RADIANS_PER_DEGREE = float(std::numbers::pi / 180.0);

void set_mood(Unit& u, const char* name) {
  u.mood = int16_t(AnimGroup::parse_mood(name));
}

// random(200) - 100 moved away from 0 by the margin; 0 stays 0.
int32_t push_out(int32_t offset, int32_t margin) {
  if (offset > 0) return offset + margin;
  if (offset < 0) return offset - margin;
  return 0;
}

// Three offsets drawn in turn, then moved by the margin.
void jump(Unit& u, int32_t margin) {
  const int32_t p1 = misc.random(200) - 100;
  const int32_t p2 = misc.random(200) - 100;
  const int32_t p3 = misc.random(200) - 100;
  order(u, UnitAction::MOVE_TO_RELATIVE_TARGET, -1, 5000, push_out(p1, margin), push_out(p2, margin),
        push_out(p3, margin));
}

bool live_unit(int32_t recno) {
  return recno > 0 && unit_exists(recno) && !unit_dead(recno);
}

// The FOLLOW_UNIT step of carts and citizens: far behind it closes up and forgets its target.
int32_t follow(Unit& u, int32_t time_ms) {
  const int32_t followed = task_param(u, 1);
  const int32_t angle = task_param(u, 2) ? task_param(u, 2) : 180;
  const float d = unit_dist(u, followed);
  const int32_t t = current_target(u);
  if (d > 400.0f) {
    order(u, UnitAction::FOLLOW_UNIT, 5, time_ms, followed, angle, 200);
    u.target_recno = 0;
  } else if (t == 0) {
    order(u, UnitAction::FOLLOW_UNIT, -1, time_ms, followed, angle, 200);
  }
  return 1;
}

// The heading in degrees, -90..90, of the vector (dx, dy) as the inverse tangent of dy / dx; straight
// north or south is 90 or -90, and no vector at all is 0.
float flee_angle(float dx, float dy) {
  if (dx == 0.0f) return dy > 0.0f ? 90.0f : dy < 0.0f ? -90.0f : 0.0f;
  return std::atan(dy / dx) / RADIANS_PER_DEGREE;
}

}  // namespace

int32_t UnitScript::think_camp_horse(Unit& u) {
  set_targeting(u, NEAREST);
  if (u.action == act::DIE || is_attacked(u.recno)) return 1;
  if (search(u, "E", 100) > 0 && misc.random(100) > 70)
    order(u, UnitAction::SPECIAL_MOVEMENT, 7, 10000, EXTRA2, 0, 1);
  return 1;
}

int32_t UnitScript::think_cart(Unit& u) {
  set_targeting(u, NEAREST);
  set_mood(u, "DEFAULT");
  if ((units_imports.cut_scene() && !u.can_process_in_cut_scene) || u.is_dead()) return 1;
  switch (task_code(u)) {
    case UnitTask::FOLLOW_UNIT:
      return follow_unit_cart(u);
    case UnitTask::RTS_MOVE_TO:
      return do_rts_move(u);
    case UnitTask::APPROACH_PLACE:
      return do_approach_place(u);
    default:
      return 1;
  }
}

int32_t UnitScript::follow_unit_cart(Unit& u) {
  return follow(u, 5000);
}

int32_t UnitScript::think_citizen(Unit& u) {
  set_targeting(u, NEAREST);
  set_mood(u, "DEFAULT");
  if (u.is_dead()) return 1;
  switch (task_code(u)) {
    case UnitTask::NONE:
      return idle_citizen(u);
    case UnitTask::FOLLOW_UNIT:
      return follow_unit_citizen(u);
    case UnitTask::APPROACH_PLACE:
      return do_approach_place(u);
    case UnitTask::SPECIAL + 1:
      return special_citizen(u);
    default:  // IDLE and any other task
      return 1;
  }
}

int32_t UnitScript::idle_citizen(Unit& u) {
  const int32_t e = search(u, "E", 600);
  if (live_unit(e)) {
    const Unit& enemy = *unit_array[e];
    const float theta = flee_angle(u.position.x - enemy.position.x, u.position.y - enemy.position.y);
    const int32_t z = misc.random(400) - 400 - 100;
    const float r = float(misc.random(400));
    const int32_t ox = int32_t(r * std::sin(theta * RADIANS_PER_DEGREE));
    const int32_t oy = int32_t(r * std::cos(theta * RADIANS_PER_DEGREE));
    stop_all_order(u.recno);
    if (misc.random(5) < 4)
      order(u, UnitAction::MOVE_TO_RELATIVE_TARGET, -1, 2000, ox, oy, z);
    else
      order(u, UnitAction::SPECIAL_MOVEMENT, 20, 2000, EXTRA1, 0, 1);
    return 1;
  }
  if (misc.random(100) >= 90) jump(u, CITIZEN_MARGIN);
  return 1;
}

int32_t UnitScript::follow_unit_citizen(Unit& u) {
  return follow(u, 20000);
}

int32_t UnitScript::special_citizen(Unit& u) {
  if (misc.random(100) < 90) return 1;
  const int32_t cx = task_param(u, 1), cy = task_param(u, 2), radius = task_param(u, 3);
  const int32_t x = cx + misc.random(2 * radius) - radius;
  const int32_t y = cy + misc.random(2 * radius) - radius;
  order(u, UnitAction::MOVE_TO_TARGET, -1, 30000, x, y, 0);
  return 1;
}

int32_t UnitScript::think_pig(Unit& u) {
  set_targeting(u, NEAREST);
  set_mood(u, "DEFAULT");
  if (u.is_dead()) return 1;
  const bool startled = is_attacked(u.recno) || (search(u, "E", 100) > 0 && misc.random(100) > 80) ||
                        (search(u, "F", 100) > 0 && misc.random(100) > 95);
  if (startled) {
    set_mood(u, "CAMP");
    jump(u, PIG_MARGIN);
  } else if (misc.random(100) >= 80) {
    jump(u, PIG_MARGIN);
  }
  return 1;
}
