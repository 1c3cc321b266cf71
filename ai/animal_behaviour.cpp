// The camp horse, the cart, the citizen and the pig.
#include "ai/unit_script_res.h"
#include "foundation/error_reporter.h"

namespace {

// Not built yet: answers 1 and says so once.
int32_t not_built() {
  static bool told = false;
  if (!told) {
    told = true;
    error_reporter.note("Unit AI %s: not built", "animals, carts and citizens");
  }
  return 1;
}

}  // namespace

int32_t UnitScript::think_camp_horse(Unit&) {
  return not_built();
}
int32_t UnitScript::think_cart(Unit&) {
  return not_built();
}
int32_t UnitScript::think_citizen(Unit&) {
  return not_built();
}
int32_t UnitScript::think_pig(Unit&) {
  return not_built();
}
