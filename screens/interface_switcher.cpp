/*
 * Reads the menu hot keys and opens the screens they choose. With no overlay up, poll_keys() opens
 * the screen itself; with one up it only stores the code in `pending`, and open_pending() has to
 * be called once the old screen is out, as the in-game menu does. reset() ends the chain by
 * clearing all three fields.
 */
#include "screens/interface_switcher.h"

#include "control/player_controller.h"
#include "game/remap_key_system.h"
#include "game/save_preview.h"
#include "screens/ingame_menu_interface.h"
#include "screens/objective_menu_interface.h"
#include "screens/option_menu_interface.h"
#include "screens/save_menu_interface.h"
#include "screens/screen_imports.h"

InterfaceSwitcher interface_switcher;

namespace {

constexpr int COMMAND_MODE = 4;

}  // namespace

bool InterfaceSwitcher::can_open(int32_t code) {
  switch (code) {
    case GAME_MENU:
    case SAVE:
    case LOAD:
    case OPTIONS:
      return true;
    default:
      return false;  // the unit attributes, the objective book and the message log come later
  }
}

int InterfaceSwitcher::poll_keys() {
  if (!screen_imports.battle_running()) return 0;
  if (save_menu_interface.is_active() && save_menu_interface.opened_from_game_over()) return 0;
  // In COMMAND_MODE the keys are read with the bindings of the mode before it.
  int scheme = player_controller.mode;
  if (scheme == COMMAND_MODE) scheme = player_controller.previous_mode;
  const bool menu_allowed = !save_menu_interface.is_active() && !option_menu_interface.is_active();
  // The first that applies: log, objectives, options, load, save, unit attributes, game menu.
  int32_t code = NONE;
  if (remap_key_system.is_pressed(scheme, 41))
    code = MESSAGE_LOG;
  else if (remap_key_system.is_pressed(scheme, 40))
    code = OBJECTIVES;
  else if (remap_key_system.is_pressed(scheme, 39))
    code = OPTIONS;
  else if (remap_key_system.is_pressed(scheme, 38))
    code = LOAD;
  else if (remap_key_system.is_pressed(scheme, 37))
    code = SAVE;
  else if (remap_key_system.is_pressed(scheme, 35) || remap_key_system.is_pressed(scheme, 36))
    code = UNIT_ATTRIBUTES;
  else if (menu_allowed && remap_key_system.is_pressed(scheme, ACTION_GAME_MENU))
    code = GAME_MENU;
  // A refused code still ends the search: the log key held together with the save key opens
  // nothing.
  if (code == NONE || !can_open(code)) return 0;
  if (current != NONE) {
    if (code == current) {
      // Drops a choice made earlier, so that closing leads back to play.
      pending = NONE;
      return 2;
    }
    pending = code;
    return 1;
  }
  pending = code;
  open_pending();
  return 1;
}

void InterfaceSwitcher::reset() {
  current = pending = from_menu = 0;
  save_preview::drop_kept_frame();
}

void InterfaceSwitcher::open_pending() {
  // The back buffer still holds the last play frame when the first overlay opens: a save made
  // from the overlays shows that frame, not the save menu.
  if (current == NONE && pending != NONE) save_preview::keep_frame();
  if (pending == NONE) save_preview::drop_kept_frame();
  // Must be worked out before `current` is overwritten: it is 1 only when the game menu hands
  // over, such as with current 1 and pending 3.
  from_menu = pending != NONE && current == GAME_MENU ? 1 : 0;
  current = pending;
  pending = NONE;
  switch (current) {
    case GAME_MENU:
      ingame_menu_interface.open();
      break;
    case SAVE:
    case LOAD:
      // One screen serves both codes, so the mode has to be set before it opens.
      save_menu_interface.load_mode = current == LOAD ? 1 : 0;
      save_menu_interface.open(0, from_menu ? 1 : 0);
      break;
    case OPTIONS:
      option_menu_interface.open(from_menu);
      break;
    case OBJECTIVES:
      objective_menu_interface.open(ObjectiveMenuInterface::HOT_KEY);
      break;
    default:
      break;
  }
}
