// What the units import from the layers above them (global `units_imports`): the unit AI's script
// table. The top layer connects every slot at start-up; an unset slot is a fatal error naming it.
#pragma once

#include <cstdint>

#include "foundation/import.h"

struct UnitsImports {
  // The record of the unit AI script of that name (file name without extension), 0 when none.
  Import<int32_t(const char*)> find_unit_script{"units.find_unit_script"};

  template <class F>
  void each(F&& f) {
    f(find_unit_script);
  }
};

extern UnitsImports units_imports;
