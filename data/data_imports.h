// What the game-data tables import from the layers above them (global `data_imports`): the loading
// of the unit animation groups that models load with, and of the single animation entries that item
// parts play. The top layer connects every slot at start-up; an unset slot is a fatal error naming it.
#pragma once

#include <cstdint>

#include "foundation/import.h"

class AnimDef;

struct DataImports {
  // Reference-counted loading of animation group n (a row of "ANIMATE"): acquire loads at once,
  // request asks for a stepwise load that load_step advances. Each answers the reference count, except
  // load_step (1 when the load is done) and is_ready.
  Import<int32_t(int32_t)> group_acquire{"data.group_acquire"};
  Import<int32_t(int32_t)> group_request{"data.group_request"};
  Import<int32_t(int32_t)> group_load_step{"data.group_load_step"};
  Import<bool(int32_t)> group_is_ready{"data.group_is_ready"};
  Import<int32_t(int32_t)> group_release{"data.group_release"};

  // The animation table's entry (1-based) of a folder and file name without extension, case
  // ignored; a new entry when there is none.
  Import<int32_t(const char* dir, const char* name)> entry_find_or_add{"data.entry_find_or_add"};
  // Reference-counted loading of entry n, as for the groups: acquire loads at once, request asks for
  // a stepwise load that load_step advances; acquire, request and release answer the reference count.
  Import<int32_t(int32_t)> entry_acquire{"data.entry_acquire"};
  Import<int32_t(int32_t)> entry_request{"data.entry_request"};
  Import<void(int32_t)> entry_load_step{"data.entry_load_step"};
  Import<bool(int32_t)> entry_is_ready{"data.entry_is_ready"};
  Import<int32_t(int32_t)> entry_release{"data.entry_release"};
  // The loaded animation of entry n, null while not loaded.
  Import<AnimDef*(int32_t)> entry_animation{"data.entry_animation"};

  template <class F>
  void each(F&& f) {
    f(group_acquire), f(group_request), f(group_load_step), f(group_is_ready), f(group_release),
        f(entry_find_or_add), f(entry_acquire), f(entry_request), f(entry_load_step), f(entry_is_ready),
        f(entry_release), f(entry_animation);
  }
};

extern DataImports data_imports;
