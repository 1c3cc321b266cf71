#include "screens/scenario_start_interface.h"

#include "control/player_controller.h"
#include "screens/screen_imports.h"

ScenarioStartInterface scenario_start_interface;

void ScenarioStartInterface::deinit() {
  active = 0;
  player_controller.restore_cursor();
}

uint8_t ScenarioStartInterface::input() {
  screen_imports.enter_battle_part();
  screen_imports.set_state(AppState::playing);
  return 1;
}
