// The archers' and their captains' react routines and task steps.
#include "ai/unit_script_res.h"
#include "foundation/error_reporter.h"

namespace {

// Not built yet: answers 1 and says so once.
int32_t not_built() {
  static bool told = false;
  if (!told) {
    told = true;
    error_reporter.note("Unit AI %s: not built", "archer steps");
  }
  return 1;
}

}  // namespace

int32_t UnitScript::fight_archer(Unit&) {
  return not_built();
}
int32_t UnitScript::fight_archer_general(Unit&) {
  return not_built();
}
int32_t UnitScript::attack_place_archer_general(Unit&) {
  return not_built();
}
int32_t UnitScript::defend_place_archer(Unit&) {
  return not_built();
}
int32_t UnitScript::defend_place_archer_general(Unit&) {
  return not_built();
}
int32_t UnitScript::tower_attack_archer(Unit&) {
  return not_built();
}
int32_t UnitScript::tower_attack_archer_general(Unit&) {
  return not_built();
}
int32_t UnitScript::follow_unit_archer_general(Unit&) {
  return not_built();
}
int32_t UnitScript::rts_attack_unit_archer(Unit&) {
  return not_built();
}
int32_t UnitScript::rts_attack_unit_archer_general(Unit&) {
  return not_built();
}
int32_t UnitScript::rts_attack_item_archer(Unit&) {
  return not_built();
}
int32_t UnitScript::rts_attack_item_archer_general(Unit&) {
  return not_built();
}
int32_t UnitScript::attack_move_archer(Unit&) {
  return not_built();
}
int32_t UnitScript::attack_move_archer_general(Unit&) {
  return not_built();
}
int32_t UnitScript::react_archer(Unit&, int32_t, int32_t) {
  return not_built();
}
int32_t UnitScript::react_archer_general(Unit&, int32_t, int32_t) {
  return not_built();
}
