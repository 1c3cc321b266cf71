// Not built yet: taking a unit out of the fight changes nothing and says so once.
#include "foundation/error_reporter.h"
#include "units/unit_state.h"

int32_t set_unit_dead(int32_t) {
  static bool told = false;
  if (!told) {
    told = true;
    error_reporter.note("set_unit_dead: not built");
  }
  return 0;
}
