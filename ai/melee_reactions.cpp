// The react routines of the melee types and the guard, strike and dodge steps they share: the choice
// of blows is what makes the five kinds of soldier fight differently.
#include <strings.h>

#include "ai/melee_steps.h"
#include "ai/unit_ai_calls.h"
#include "ai/unit_script_res.h"
#include "foundation/misc.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_action.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_queries.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace unit_ai {

namespace {

int32_t draw(int n) {
  return misc.random(n);
}

// COMBO_ATTACK at the priority; `length` goes to p3 (0 for the infantry's routines).
void combo(Unit& u, const char* letters, int32_t priority, int32_t time_ms, int32_t length = 0) {
  order(u, UnitAction::COMBO_ATTACK, priority, time_ms, string_to_order_para(letters, 1),
        string_to_order_para(letters, 2), length);
}

void reset_accuracy(Unit& u) {
  u.accuracy = u.base_accuracy();
}

// The infantry's routine: `heavy` draws from five combos, the light one from three.
int32_t react_infantry(Unit& u, bool heavy) {
  // Answers 0 only here, while an attack is running. A 1 below means the routine ran, even if no
  // order was given.
  if (u.is_attack_action()) return 0;
  // One draw decides both branches. With an accuracy of 60, 0 to 59 strikes, 60 to 89 does nothing
  // and 90 to 99 only shifts.
  const int32_t r = draw(100);
  if (r < accuracy(u)) {
    // Must follow the accuracy test above: it drops a value lifted by the counter guard, so the
    // lift lasts for one strike.
    reset_accuracy(u);
    const int32_t c = draw(heavy ? 5 : 3);
    // The light draw stops at 2 and so never reaches "B"; the heavy one gives "B" on 3 and 4.
    combo(u, c == 0 ? "A" : c <= 2 ? "AA" : "B", 2, 1500);
    if (draw(100) < 90) order(u, UnitAction::SHIFT, 1, 1500, 3);
  } else if (r > 89) {
    order(u, UnitAction::SHIFT, 2, 1500, draw(3) + 1);
  }
  return 1;
}

bool down_and_facing(Unit& u) {
  return u.can_set_action(act::DOWNATK) && is_facing_knock_down_enemy(u.recno);
}

// The generals' routine: the heavy general's orders expire after 1000 ms, the light one's after 1500.
int32_t react_general(Unit& u, bool heavy) {
  const int32_t ms = heavy ? 1000 : 1500;
  const int32_t r = draw(100);
  // When no downed enemy is in front, the same draw goes on to the accuracy test, so a low roll
  // can still become a combo.
  if (r < 60 && down_and_facing(u)) {
    order(u, UnitAction::DOWN_ATTACK, 2, ms);
  } else if (r < accuracy(u)) {
    reset_accuracy(u);
    // Of 14 draws, 3 give "A", 2 "AA", 1 "AAA", 7 the general's own favourite and 1 the energy
    // attack.
    const int32_t e = draw(14);
    bool combo_given = true;
    if (e <= 2)
      combo(u, "A", 2, ms, 1);
    else if (e <= 4)
      combo(u, "AA", 2, ms, 2);
    else if (e == 5)
      combo(u, "AAA", 2, ms, 3);
    else if (e <= 12)
      heavy ? combo(u, "B", 2, ms, 1) : combo(u, "AAB", 2, ms, 4);
    else {
      // Keeps the follow-up shift for combos only. The accuracy stays reset even if the energy
      // attack is not possible.
      combo_given = false;
      if (can_energy_attack(u.recno)) order(u, UnitAction::ENERGY_ATTACK, 2, ms);
    }
    if (combo_given && draw(100) <= 89) order(u, UnitAction::SHIFT, 1, ms, 3);
  } else if (r >= 90) {
    order(u, UnitAction::SHIFT, 2, ms, draw(3) + 1);
  }
  return 1;
}

bool is_type_named(const Unit& u, const char* name) {
  const UnitType* t = unit_res[u.unit_type];
  return t && strcasecmp(t->name, name) == 0;
}

}  // namespace

int32_t strike(Unit& u, int32_t enemy, int32_t turn_priority, React react) {
  // The turn is queued first and stays queued even when the react routine orders no blow.
  turn_to_unit(u, enemy, turn_priority);
  return react(u);
}

bool heavy_guard(Unit& u, int32_t enemy, int32_t guard_priority) {
  if (!will_be_attacked(u.recno, enemy) || draw(100) > u.block_chance()) return false;
  turn_to_unit(u, enemy, guard_priority);
  order(u, UnitAction::BLOCK, guard_priority, 1000, enemy);
  return true;
}

bool counter_guard(Unit& u, int32_t enemy) {
  // The range test relies on the energy attack codes being consecutive.
  if (!will_be_attacked(u.recno, enemy) || (u.action >= act::ENGATK && u.action <= act::ENGATK4))
    return false;
  const int32_t d = draw(200);
  // With an accuracy of 80, draws of 81 to 199 try to block, and 0 to 80 lift the accuracy
  // instead. A failed block roll leaves the accuracy as it was.
  if (accuracy(u) < d) {
    if (draw(100) > u.block_chance()) return false;
    turn_to_unit(u, enemy, 3);
    order(u, UnitAction::BLOCK, 2, 1000, enemy);
    return true;
  }
  // Stays until the next strike resets it; in `react_special_general` it passes the 100 or 120
  // threshold and opens the roll for a priority 3 energy attack.
  u.accuracy = 200;
  return false;
}

void projectile_guard(Unit& u) {
  const int32_t p = u.find_incoming_projectile("E", range(u, 2));
  // The block chance is rolled last, so no random number is used up when there is nothing to
  // block.
  if (p == 0 || u.is_attack_action() || draw(100) > u.block_chance()) return;
  turn_to_item(u, p, 1);
  order(u, UnitAction::BLOCK, 1, 2000, 0);
}

bool dodge(Unit& u, int32_t aim) {
  const int32_t s = draw(10);
  // Draws 1 to 4 shift with 1, 5 to 8 with 2, and 9 with 3.
  if (s == 0) return false;
  turn_to_unit(u, aim, 1);
  order(u, UnitAction::SHIFT, 1, 1500, s <= 4 ? 1 : s <= 8 ? 2 : 3);
  return true;
}

}  // namespace unit_ai

using namespace unit_ai;

int32_t UnitScript::react_light_infantry(Unit& u) {
  return react_infantry(u, false);
}

int32_t UnitScript::react_heavy_infantry(Unit& u) {
  return react_infantry(u, true);
}

int32_t UnitScript::react_light_general(Unit& u) {
  return react_general(u, false);
}

int32_t UnitScript::react_heavy_general(Unit& u) {
  return react_general(u, true);
}

int32_t UnitScript::react_special_general(Unit& u) {
  if (u.is_attack_action()) return 0;
  int32_t r = draw(100);
  if (r < 60 && down_and_facing(u)) {
    order(u, UnitAction::DOWN_ATTACK, 2, 1500);
    return 1;
  }
  if (r < 60 && units_imports.scenario_number() == 7 && is_type_named(u, "DESMARBRASK")) {
    // Filled before the question below, since a rush may depend on energy; it stays full even if
    // the rush is refused.
    u.set_energy_point(u.max_energy_point());
    if (can_rush_attack(u.recno)) {
      order(u, UnitAction::RUSH_ATTACK, 2, 5000);
      return 1;
    }
  }
  if (r >= accuracy(u)) return 1;
  const int32_t hero = units_imports.controlled_unit();
  const Unit* h = unit_array[hero];
  // The controlled unit itself is excluded, so this holds only for another unit hostile to it, and
  // only with `retreat` at 0 or -2.
  const bool hostile = h && h != &u && h->is_hostile_to(u.recno) && (u.retreat == 0 || u.retreat == -2);
  int32_t g = 2;
  // The threshold reads the stored accuracy, while the roll below uses the value from
  // `accuracy()`.
  if (u.accuracy < (hostile ? 100 : 120)) {
    r = draw(24);
  } else {
    const int32_t hh = draw(200);
    // For a hostile unit with an accuracy of 100 the limit is 130, so draws up to 130 force the
    // energy attack. Otherwise `r` keeps its first draw, and a value above 23, such as 50, matches
    // no branch and orders nothing.
    if (float(hh) <= float(accuracy(u)) * (hostile ? 1.3f : 1.0f)) r = 21, g = 3;
  }
  // Comes after the last reading of the accuracy, which both tests above need unreset.
  reset_accuracy(u);
  if (r <= 4)
    combo(u, "A", g, 1500, 1);
  else if (r <= 8)
    combo(u, "AA", g, 1500, 2);
  else if (r <= 12)
    combo(u, "AAA", g, 1500, 3);
  else if (r <= 16)
    combo(u, "B", g, 1500, 1);
  else if (r <= 18)
    combo(u, "AAAA", g, 1500, 4);
  else if (r <= 20)
    combo(u, "AAAB", g, 1500, 4);
  else if (r == 21)
    can_energy_attack(u.recno) ? order(u, UnitAction::ENERGY_ATTACK, g, 5000) : combo(u, "B", g, 1500, 1);
  else if (r <= 23)
    can_rush_attack(u.recno) ? order(u, UnitAction::RUSH_ATTACK, g, 5000) : combo(u, "A", g, 1500, 1);
  return 1;
}
