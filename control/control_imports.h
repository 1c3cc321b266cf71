// What the player control imports from the screens above it (global `control_imports`): the HUD's
// player unit. The top layer connects every slot at start-up; an unset slot is a fatal error naming
// it.
#pragma once

#include <cstdint>

#include "foundation/import.h"

struct ControlImports {
  // MainGameInterface::set_player_unit: the HUD shows the controlled hero (0 none).
  Import<void(int32_t)> set_player_unit{"control.set_player_unit"};

  template <class F>
  void each(F&& f) {
    f(set_player_unit);
  }
};

extern ControlImports control_imports;
