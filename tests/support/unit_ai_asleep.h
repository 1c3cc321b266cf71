#pragma once

#include <cstdint>

#include "units/unit.h"
#include "units/units_imports.h"

// The unit AI rests while it lives (made after the program has wired its imports): a test whose units must
// stay where it puts them (a guard sent away from his captain, a soldier struck where he stands) keeps them
// from thinking.
struct UnitAiAsleep {
  UnitAiAsleep() {
    units_imports.think = [](int32_t, Unit&) { return int32_t{1}; };
    units_imports.react = [](int32_t, Unit&) {};
  }
  ~UnitAiAsleep() {
    units_imports.think = think;
    units_imports.react = react;
  }
  decltype(units_imports.think.get()) think = units_imports.think.get();
  decltype(units_imports.react.get()) react = units_imports.react.get();
};
