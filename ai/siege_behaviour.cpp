// The siege engines: cannon, autobow, battering ram and trebuchet.
#include "ai/unit_script_res.h"
#include "foundation/error_reporter.h"

namespace {

// Not built yet: answers 1 and says so once.
int32_t not_built() {
  static bool told = false;
  if (!told) {
    told = true;
    error_reporter.note("Unit AI %s: not built", "siege engines");
  }
  return 1;
}

}  // namespace

int32_t UnitScript::think_cannon(Unit&) {
  return not_built();
}
int32_t UnitScript::think_autobow(Unit&) {
  return not_built();
}
int32_t UnitScript::think_battering_ram(Unit&) {
  return not_built();
}
int32_t UnitScript::think_trebuchet(Unit&) {
  return not_built();
}
int32_t UnitScript::react_cannon(Unit&, int32_t, int32_t) {
  return not_built();
}
int32_t UnitScript::react_autobow(Unit&, int32_t, int32_t) {
  return not_built();
}
int32_t UnitScript::react_battering_ram(Unit&, int32_t, int32_t) {
  return not_built();
}
int32_t UnitScript::react_trebuchet(Unit&, int32_t, int32_t) {
  return not_built();
}
