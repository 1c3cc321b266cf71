// What the nations import from the layers above them (global `nations_imports`): what they need to
// know of the units. The top layer connects every slot at start-up.
//
// The unit slots belong to the units: flow/wiring.cpp connects them once units exist. Until then each
// slot holds a default that ends the program with "The service nations.<slot> is not connected.", so
// a nation that asks about a unit before the units are wired fails loudly, never with a guess.
#pragma once

#include <cstdint>

#include "foundation/import.h"

struct NationsImports {
  NationsImports();

  // The nation of unit n (0 when none).
  Import<int32_t(int32_t)> unit_nation{"nations.unit_nation"};
  // Unit n leads a troop.
  Import<bool(int32_t)> unit_is_troop_leader{"nations.unit_is_troop_leader"};
  // Unit n follows a leader or leads a troop.
  Import<bool(int32_t)> unit_is_in_troop{"nations.unit_is_in_troop"};
  // The highest unit record number; a record number whose slot is free or whose unit is deleted.
  Import<int32_t()> unit_count{"nations.unit_count"};
  Import<bool(int32_t)> unit_is_deleted{"nations.unit_is_deleted"};
  // Unit n's strength value, and with the live members of the troop it leads.
  Import<float(int32_t)> unit_strength_value{"nations.unit_strength_value"};
  Import<float(int32_t)> unit_troop_strength{"nations.unit_troop_strength"};
  // Moves unit n to a nation (keeping both nations' lists, strength and unit count); sets its rank.
  Import<void(int32_t, int32_t)> unit_set_nation{"nations.unit_set_nation"};
  Import<void(int32_t, int32_t)> unit_set_rank{"nations.unit_set_rank"};
  // Unit n's name, and the display name of unit type t ("" when none).
  Import<const char*(int32_t)> unit_name{"nations.unit_name"};
  Import<const char*(int32_t)> unit_type_name{"nations.unit_type_name"};

  template <class F>
  void each(F&& f) {
    f(unit_nation), f(unit_is_troop_leader), f(unit_is_in_troop), f(unit_count), f(unit_is_deleted),
        f(unit_strength_value), f(unit_troop_strength), f(unit_set_nation), f(unit_set_rank), f(unit_name),
        f(unit_type_name);
  }
};

extern NationsImports nations_imports;
