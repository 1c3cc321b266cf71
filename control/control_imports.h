// What the player control imports from the layers above it (global `control_imports`): the HUD's
// player unit, whether the in-game menu is open, the application's running flag and the scenario's
// saved citizens. The top layer connects
// every slot at start-up; an unset slot is a fatal error naming it.
#pragma once

#include <cstdint>

#include "foundation/import.h"

struct ControlImports {
  // MainGameInterface::set_player_unit: the HUD shows the controlled hero (0 none).
  Import<void(int32_t)> set_player_unit{"control.set_player_unit"};
  // IngameMenuInterface::is_active: the in-game menu is open (the aim key is left to it).
  Import<bool()> ingame_menu_active{"control.ingame_menu_active"};
  // Sys::game_running: false while a screen pauses the game.
  Import<bool()> game_running{"control.game_running"};
  // The scenario counts a citizen the hero freed (the saved-citizen count of its results).
  Import<void()> citizen_saved{"control.citizen_saved"};
  // BarrackInterface::open and WorkshopInterface::open: the screen of a facility opens for the hero
  // (unit, facility, mode).
  Import<void(int32_t, int32_t, int32_t)> open_barrack_screen{"control.open_barrack_screen"};
  Import<void(int32_t, int32_t, int32_t)> open_workshop_screen{"control.open_workshop_screen"};

  template <class F>
  void each(F&& f) {
    f(set_player_unit);
    f(ingame_menu_active);
    f(game_running);
    f(citizen_saved);
    f(open_barrack_screen);
    f(open_workshop_screen);
  }
};

extern ControlImports control_imports;
