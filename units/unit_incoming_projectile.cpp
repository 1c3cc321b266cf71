// Not built yet: the missile search answers none and says so once.
#include "foundation/error_reporter.h"
#include "units/unit.h"

int32_t Unit::find_incoming_projectile(const char*, int32_t) const {
  static bool told = false;
  if (!told) {
    told = true;
    error_reporter.note("Unit::find_incoming_projectile: not built");
  }
  return 0;
}
