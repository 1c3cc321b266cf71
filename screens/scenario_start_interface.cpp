#include "screens/scenario_start_interface.h"

#include "control/player_controller.h"
#include "screens/screen_imports.h"

ScenarioStartInterface scenario_start_interface;

void ScenarioStartInterface::deinit() {
  active = 0;
  player_controller.restore_cursor();
}

uint8_t ScenarioStartInterface::input() {
  // A part that cannot start goes back to the menu (the battle told the player why).
  screen_imports.set_state(screen_imports.enter_battle_part() ? AppState::playing : AppState::main_menu);
  return 1;
}
