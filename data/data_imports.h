// What the game-data tables import from the layers above them (global `data_imports`): the loading
// of the unit animation groups that models load with. The top layer connects every slot at start-up;
// an unset slot is a fatal error naming it.
#pragma once

#include <cstdint>

#include "foundation/import.h"

struct DataImports {
  // Reference-counted loading of animation group n (a row of "ANIMATE"): acquire loads at once,
  // request asks for a stepwise load that load_step advances. Each answers the reference count, except
  // load_step (1 when the load is done) and is_ready.
  Import<int32_t(int32_t)> group_acquire{"data.group_acquire"};
  Import<int32_t(int32_t)> group_request{"data.group_request"};
  Import<int32_t(int32_t)> group_load_step{"data.group_load_step"};
  Import<bool(int32_t)> group_is_ready{"data.group_is_ready"};
  Import<int32_t(int32_t)> group_release{"data.group_release"};

  template <class F>
  void each(F&& f) {
    f(group_acquire), f(group_request), f(group_load_step), f(group_is_ready), f(group_release);
  }
};

extern DataImports data_imports;
