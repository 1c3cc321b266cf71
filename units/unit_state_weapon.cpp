// Not built yet: putting the type's weapons back changes nothing and says so once.
#include "foundation/error_reporter.h"
#include "units/unit_state.h"

int32_t get_default_weapon(int32_t) {
  static bool told = false;
  if (!told) {
    told = true;
    error_reporter.note("get_default_weapon: not built");
  }
  return 0;
}
