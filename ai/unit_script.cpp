// The entry points by AI type, the common opening of the fighting types' think routines, and the
// routing from the task that applies to the step that handles it.
#include "ai/unit_ai_calls.h"
#include "ai/unit_script_res.h"
#include "foundation/error_reporter.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_queries.h"

using namespace unit_ai;

namespace {

using Step = int32_t (*)(Unit&);
constexpr Step NOTHING = nullptr;  // answer 1 without doing anything

// The steps of one fighting type; the routing table picks among them by task code.
struct Steps {
  // The tables below fill these fields by position and all of them share one type, so inserting or
  // reordering a field shifts the steps without a compile error. A null field is either one that
  // the type's routing does not read, or one whose emptiness route tests: push_weapon and
  // follow_outside_troop.
  Step fight, attack_place, defend_place, tower_attack, follow_unit, rts_attack_unit, rts_attack_item,
      attack_move, push_weapon;
  Step follow_outside_troop;  // types 1, 4 and 6 follow as a general when not in a troop
};

// Decides between steps where the kinds of fighter differ for the same task. It is passed per call
// rather than stored in Steps, which lets the archer general change family with the task.
enum Family { INFANTRY, GENERAL, ARCHER };

// The opening: the dead answered, the targeting, the hit unit ending an idle hold.
bool opening(Unit& u, Targeting targeting, int32_t& task) {
  // A dead unit leaves before `task` is written; the callers then answer 1 without reading it.
  if (u.is_dead()) return false;
  // Set ahead of the hit check, so a unit that was hit and skips its step this time still has its
  // targeting mode updated.
  set_targeting(u, targeting);
  task = task_code(u);
  // A hit unit gets no step from this think, whatever its task; only an idle task whose parameter
  // 1 is 0 is ended here. An idle task with another value there stays in place.
  if (is_attacked(u.recno)) {
    if (task == UnitTask::IDLE && task_param(u, 1) == 0) {
      // Read before end_task, so nothing that ending the task does to this unit can change which
      // leader is looked up.
      const int32_t leader = leader_of(u);
      end_task(u);
      // The leader's idle task is ended too, without looking at its parameter. The null test comes
      // first, so a number with no unit behind it ends the matter here.
      if (Unit* l = unit_array[leader]; l && get_curr_task(leader) == UnitTask::IDLE) end_task(*l);
    }
    return false;
  }
  return true;
}

// A missing step counts as handled and answers 1; 0 is kept for declining, which think passes on
// to its caller.
int32_t run(Step s, Unit& u) {
  return s ? s(u) : 1;
}

// Routing of types 1 to 7; `declines_special` for the light infantry.
int32_t route(Unit& u, int32_t task, Family family, const Steps& s, bool declines_special) {
  // Infantry and archers share most choices below, so one flag is enough except for TOWER_ATTACK,
  // which tells all three families apart.
  const bool general = family == GENERAL;
  switch (task) {
    case UnitTask::NONE:
      return run(s.fight, u);
    case UnitTask::ATTACK_PLACE:
      // Only generals have an attack_place step. The others treat the place as an ordinary fight,
      // which is why their tables can leave that field null.
      return run(general ? s.attack_place : s.fight, u);
    case UnitTask::RECRUIT_TROOP:
    case UnitTask::HELP_TROOP:
      return run(general ? s.fight : NOTHING, u);
    case UnitTask::FLEE:
    case UnitTask::IDLE:
      return 1;
    case UnitTask::DEFEND_PLACE:
      return run(s.defend_place, u);
    case UnitTask::TOWER_ATTACK:
      // Archers take their own step, generals stand by and infantry fights. The archer general
      // reaches its tower step only because its router passes ARCHER for this task.
      return run(family == ARCHER ? s.tower_attack : general ? NOTHING : s.fight, u);
    case UnitTask::FOLLOW_UNIT:
      // With this field set, get_leader decides: a light infantry unit that gets 0 runs
      // follow_unit_light_general, while one with a leader runs fight_light_infantry. The
      // follow_unit field is then not consulted, so those tables leave it null.
      if (s.follow_outside_troop) return run(u.get_leader() ? s.fight : s.follow_outside_troop, u);
      return run(s.follow_unit, u);
    case UnitTask::RETREAT:
      return UnitScript::do_retreat(u);
    case UnitTask::RTS_MOVE_TO:
      return UnitScript::do_rts_move(u);
    case UnitTask::RTS_ATTACK_UNIT:
      return run(s.rts_attack_unit, u);
    case UnitTask::APPROACH_PLACE:
      return UnitScript::do_approach_place(u);
    case UnitTask::LARGE_WEAPON_PUSH:
      // Of the tables below only LIGHT_INFANTRY fills this field; heavy infantry and archers fall
      // through to fight, and generals do nothing.
      if (s.push_weapon) return s.push_weapon(u);
      return run(general ? NOTHING : s.fight, u);
    case UnitTask::RTS_ATTACK_ITEM:
      return run(s.rts_attack_item, u);
    case UnitTask::DEFEND_UNIT:
      // A general guards a unit with the same step it uses to follow one. The archer general does
      // not come here, as its router sends this task to fight.
      return run(general ? s.follow_unit : s.fight, u);
    case UnitTask::FORMATION_MOVE:
      return run(s.attack_move, u);
    default:
      // Both ends are included: SPECIAL + 1 and SPECIAL + 5 answer 0 for the light infantry, while
      // SPECIAL itself and SPECIAL + 6 go on to fight.
      if (task >= UnitTask::SPECIAL + 1 && task <= UnitTask::SPECIAL + 5 && declines_special) return 0;
      // ATTACK_UNIT, SCOUT, 16, the specials and any other code
      return run(general ? NOTHING : s.fight, u);
  }
}

// Answers 1 when the opening ends the turn, otherwise whatever the routed step returns.
// `declines_special` defaults to false, so a type must ask for the 0 answer explicitly.
int32_t think_fighter(Unit& u, Targeting targeting, Family family, const Steps& s,
                      bool declines_special = false) {
  int32_t task = 0;
  if (!opening(u, targeting, task)) return 1;
  return route(u, task, family, s, declines_special);
}

using S = UnitScript;

// The three nulls are attack_place, tower_attack and follow_unit, none of which route reads for
// infantry with follow_outside_troop set.
constexpr Steps LIGHT_INFANTRY{S::fight_light_infantry,
                               nullptr,
                               S::defend_place_light_infantry,
                               nullptr,
                               nullptr,
                               S::rts_attack_unit_light_infantry,
                               S::rts_attack_item_light_infantry,
                               S::attack_move_light_infantry,
                               S::push_weapon_light_infantry,
                               S::follow_unit_light_general};
// The generals' tables leave follow_outside_troop null, which sends FOLLOW_UNIT to follow_unit
// with or without a leader.
constexpr Steps LIGHT_GENERAL{S::fight_light_general,
                              S::attack_place_light_general,
                              S::defend_place_light_general,
                              nullptr,
                              S::follow_unit_light_general,
                              S::rts_attack_unit_light_general,
                              S::rts_attack_item_light_general,
                              S::attack_move_light_general,
                              nullptr,
                              nullptr};
constexpr Steps SPECIAL_GENERAL{S::fight_special_general,
                                S::attack_place_special_general,
                                S::defend_place_special_general,
                                nullptr,
                                S::follow_unit_special_general,
                                S::rts_attack_unit_special_general,
                                S::rts_attack_item_special_general,
                                S::attack_move_special_general,
                                nullptr,
                                nullptr};
constexpr Steps HEAVY_INFANTRY{S::fight_heavy_infantry,
                               nullptr,
                               S::defend_place_heavy_infantry,
                               nullptr,
                               nullptr,
                               S::rts_attack_unit_heavy_infantry,
                               S::rts_attack_item_heavy_infantry,
                               S::attack_move_heavy_infantry,
                               nullptr,
                               S::follow_unit_heavy_general};
constexpr Steps HEAVY_GENERAL{S::fight_heavy_general,
                              S::attack_place_heavy_general,
                              S::defend_place_heavy_general,
                              nullptr,
                              S::follow_unit_heavy_general,
                              S::rts_attack_unit_heavy_general,
                              S::rts_attack_item_heavy_general,
                              S::attack_move_heavy_general,
                              nullptr,
                              nullptr};
// The only table of the ARCHER family; its tower_attack must be set, since a null there would make
// TOWER_ATTACK do nothing instead of falling back to fight.
constexpr Steps ARCHER_STEPS{S::fight_archer,
                             nullptr,
                             S::defend_place_archer,
                             S::tower_attack_archer,
                             nullptr,
                             S::rts_attack_unit_archer,
                             S::rts_attack_item_archer,
                             S::attack_move_archer,
                             nullptr,
                             S::follow_unit_archer_general};
constexpr Steps ARCHER_GENERAL{S::fight_archer_general,
                               S::attack_place_archer_general,
                               S::defend_place_archer_general,
                               S::tower_attack_archer_general,
                               S::follow_unit_archer_general,
                               S::rts_attack_unit_archer_general,
                               S::rts_attack_item_archer_general,
                               S::attack_move_archer_general,
                               nullptr,
                               nullptr};

// The archer general routes like a general, except that it fights for ATTACK_UNIT, SCOUT, TOWER_ATTACK
// and the other codes and does nothing for RECRUIT_TROOP and HELP_TROOP.
int32_t route_archer_general(Unit& u, int32_t task) {
  // The tasks are listed one by one because any code left out ends in fight, whereas route would
  // answer 1 for a general. A new task that needs a step of its own must be added here as well as
  // in route.
  switch (task) {
    case UnitTask::RECRUIT_TROOP:
    case UnitTask::HELP_TROOP:
      return 1;
    case UnitTask::NONE:
    case UnitTask::ATTACK_PLACE:
    case UnitTask::FLEE:
    case UnitTask::IDLE:
    case UnitTask::DEFEND_PLACE:
    case UnitTask::TOWER_ATTACK:
    case UnitTask::FOLLOW_UNIT:
    case UnitTask::RETREAT:
    case UnitTask::RTS_MOVE_TO:
    case UnitTask::RTS_ATTACK_UNIT:
    case UnitTask::APPROACH_PLACE:
    case UnitTask::RTS_ATTACK_ITEM:
    case UnitTask::FORMATION_MOVE:
      // As GENERAL, TOWER_ATTACK would do nothing; as ARCHER it picks tower_attack_archer_general.
      // The other tasks keep the general's choices, such as attack_place for ATTACK_PLACE.
      return route(u, task, task == UnitTask::TOWER_ATTACK ? ARCHER : GENERAL, ARCHER_GENERAL, false);
    default:
      // ATTACK_UNIT, SCOUT, 16, LARGE_WEAPON_PUSH, DEFEND_UNIT, the specials and any other code
      return run(S::fight_archer_general, u);
  }
}

}  // namespace

int32_t UnitScript::think_light_infantry(Unit& u) {
  return think_fighter(u, NEAREST, INFANTRY, LIGHT_INFANTRY, true);
}
int32_t UnitScript::think_light_general(Unit& u) {
  return think_fighter(u, NEAREST, GENERAL, LIGHT_GENERAL);
}
int32_t UnitScript::think_special_general(Unit& u) {
  return think_fighter(u, NEAREST, GENERAL, SPECIAL_GENERAL);
}
int32_t UnitScript::think_heavy_infantry(Unit& u) {
  return think_fighter(u, NEAREST, INFANTRY, HEAVY_INFANTRY);
}
int32_t UnitScript::think_heavy_general(Unit& u) {
  return think_fighter(u, NEAREST, GENERAL, HEAVY_GENERAL);
}
int32_t UnitScript::think_archer(Unit& u) {
  return think_fighter(u, WEAKEST, ARCHER, ARCHER_STEPS);
}
// Repeats the two stages of think_fighter because the second one goes through its own router.
int32_t UnitScript::think_archer_general(Unit& u) {
  int32_t task = 0;
  if (!opening(u, WEAKEST, task)) return 1;
  return route_archer_general(u, task);
}

// The numbers must agree with TYPE_NAMES, which assigns them from the script names. Type 0, given
// to unrecognised names, falls to the default and declines.
int32_t UnitScript::think(Unit& u) const {
  switch (ai_type) {
    case 1:
      return think_light_infantry(u);
    case 2:
      return think_light_general(u);
    case 3:
      return think_special_general(u);
    case 4:
      return think_heavy_infantry(u);
    case 5:
      return think_heavy_general(u);
    case 6:
      return think_archer(u);
    case 7:
      return think_archer_general(u);
    case 8:
      return think_cannon(u);
    case 9:
      return think_autobow(u);
    case 10:
      return think_battering_ram(u);
    case 11:
      return think_camp_horse(u);
    case 12:
      return think_cart(u);
    case 13:
      return think_citizen(u);
    case 14:
      return think_trebuchet(u);
    case 15:
      return think_pig(u);
    default:
      return 0;
  }
}

// Types 11, 12, 13 and 15 have no reaction and share the default, which answers 1 where think
// would answer 0.
int32_t UnitScript::react(Unit& u) const {
  switch (ai_type) {
    case 1:
      return react_light_infantry(u);
    case 2:
      return react_light_general(u);
    case 3:
      return react_special_general(u);
    case 4:
      return react_heavy_infantry(u);
    case 5:
      return react_heavy_general(u);
    case 6:
      return react_archer(u, 1, 0);
    case 7:
      return react_archer_general(u, 1, 0);
    case 8:
      return react_cannon(u, 1, 0);
    case 9:
      return react_autobow(u, 1, 0);
    case 10:
      return react_battering_ram(u, 0, 0);
    case 14:
      return react_trebuchet(u, 1, 0);
    default:
      return 1;
  }
}
