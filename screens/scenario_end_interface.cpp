/*
 * Moves the campaign on in one step: input starts the following scenario and asks for the loading
 * state, and deinit hands the cursor back.
 */
#include "screens/scenario_end_interface.h"

#include "control/player_controller.h"
#include "screens/objective_menu_interface.h"
#include "screens/screen_imports.h"

ScenarioEndInterface scenario_end_interface;

void ScenarioEndInterface::deinit() {
  active = 0;
  player_controller.restore_cursor();
}

uint8_t ScenarioEndInterface::input() {
  // The next scenario the data holds: a campaign may skip numbers.
  const int32_t n = screen_imports.scenario_number();
  // A 0 counts as no scenario found, and n + 1 is started instead.
  const int32_t next = ObjectiveMenuInterface::next_scenario(n);
  screen_imports.start_battle(next ? next : n + 1, 1, 1);
  screen_imports.set_state(AppState::scenario_loading);
  return 1;
}
