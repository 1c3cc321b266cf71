// What the player control imports from the layers above it (global `control_imports`): the HUD's
// player unit, whether the in-game menu is open, the application's running flag, the scenario's
// saved citizens, what a cut scene pauses and clears, the screens under which the hot keys rest,
// the quick-save bar, the objective list and the minimap's range. The top layer connects every slot
// at start-up; an unset slot is a fatal error naming it.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "foundation/import.h"

class GameFile;

struct ControlImports {
  // MainGameInterface::set_player_unit: the HUD shows the controlled hero (0 none).
  Import<void(int32_t)> set_player_unit{"control.set_player_unit"};
  // IngameMenuInterface::is_active: the in-game menu is open (the aim key is left to it).
  Import<bool()> ingame_menu_active{"control.ingame_menu_active"};
  // Sys::game_running: false while a screen pauses the game.
  Import<bool()> game_running{"control.game_running"};
  // The scenario counts a citizen the hero freed (the saved-citizen count of its results).
  Import<void()> citizen_saved{"control.citizen_saved"};
  // Game::set_busy: the game's cut-scene flag.
  Import<void(uint8_t)> set_busy{"control.set_busy"};
  // MessageArrayInterface::set_pause: message boxes pause while a cut scene runs.
  Import<void(int)> set_message_pause{"control.set_message_pause"};
  // DialogBoxManager::del_all: the end of a cut scene removes every dialog box.
  Import<void()> del_all_dialog_boxes{"control.del_all_dialog_boxes"};
  // The ending, the in-game menu, the objective menu or the in-game menu's background is open: no
  // hot key and no control mode reads the input.
  Import<bool()> screen_blocks_hotkeys{"control.screen_blocks_hotkeys"};
  // The in-game menu, the save menu, the option menu or the objective menu is open: quick save and
  // quick load are refused.
  Import<bool()> screen_blocks_quick_save{"control.screen_blocks_quick_save"};
  // QuickSaveInterface::open: mode 0 the quick-save bar, mode 1 the quick load's confirmation of the
  // slot.
  Import<void(int32_t, GameFile*)> open_quick_save{"control.open_quick_save"};
  // MainGameInterface::objective_key: the HUD's objective list fades in or out.
  Import<void()> objective_key{"control.objective_key"};
  // MiniMap::is_in_range: the world point (x, y) lies within the minimap's range.
  Import<bool(float, float)> in_minimap_range{"control.in_minimap_range"};
  // BarrackInterface::open and WorkshopInterface::open: the screen of a facility opens for the hero
  // (unit, facility, mode).
  Import<void(int32_t, int32_t, int32_t)> open_barrack_screen{"control.open_barrack_screen"};
  Import<void(int32_t, int32_t, int32_t)> open_workshop_screen{"control.open_workshop_screen"};
  // The minimap as the command mode asks it: whether it shows an area and is switched on, whether a
  // world point (x, y) lies in its area, whether the mouse is over it, and the world point under a
  // click on it (false none).
  Import<bool()> minimap_shows_area{"control.minimap_shows_area"};
  Import<bool(float, float)> minimap_contains{"control.minimap_contains"};
  Import<bool()> minimap_mouse_over{"control.minimap_mouse_over"};
  Import<bool(D3DVECTOR&)> minimap_click_point{"control.minimap_click_point"};
  // MainGameInterface::party_member_at: the hero of the party portrait under a screen point (0 none).
  Import<int32_t(int32_t, int32_t)> party_member_at{"control.party_member_at"};
  // MainGameInterface::set_target_unit and set_target_item: the HUD's target under the cursor.
  Import<void(int32_t)> set_target_unit{"control.set_target_unit"};
  Import<void(int32_t)> set_target_item{"control.set_target_item"};
  // The generic popup: its answer (0 none yet), its draw, and its images unloaded.
  Import<int32_t()> popup_answer{"control.popup_answer"};
  Import<void()> popup_draw{"control.popup_draw"};
  Import<void()> popup_unload{"control.popup_unload"};
  // The game runs again at its stored speed (after a popup paused it).
  Import<void()> resume_game{"control.resume_game"};
  // The barracks or the workshop screen is open.
  Import<bool()> facility_screen_open{"control.facility_screen_open"};
  // The scenario is lost (the game's finish flag 2).
  Import<bool()> scenario_lost{"control.scenario_lost"};

  template <class F>
  void each(F&& f) {
    f(set_player_unit);
    f(ingame_menu_active);
    f(game_running);
    f(citizen_saved);
    f(set_busy);
    f(set_message_pause);
    f(del_all_dialog_boxes);
    f(screen_blocks_hotkeys);
    f(screen_blocks_quick_save);
    f(open_quick_save);
    f(objective_key);
    f(in_minimap_range);
    f(open_barrack_screen);
    f(open_workshop_screen);
    f(minimap_shows_area);
    f(minimap_contains);
    f(minimap_mouse_over);
    f(minimap_click_point);
    f(party_member_at);
    f(set_target_unit);
    f(set_target_item);
    f(popup_answer);
    f(popup_draw);
    f(popup_unload);
    f(resume_game);
    f(facility_screen_open);
    f(scenario_lost);
  }
};

extern ControlImports control_imports;
