#include "screens/scenario_end_interface.h"

#include "control/player_controller.h"
#include "screens/screen_imports.h"

ScenarioEndInterface scenario_end_interface;

void ScenarioEndInterface::deinit() {
  active = 0;
  player_controller.restore_cursor();
}

uint8_t ScenarioEndInterface::input() {
  screen_imports.start_battle(screen_imports.scenario_number() + 1, 1, 1);
  screen_imports.set_state(AppState::scenario_loading);
  return 1;
}
