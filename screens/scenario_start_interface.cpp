#include "screens/scenario_start_interface.h"

#include "control/player_controller.h"
#include "game/battle.h"
#include "game/sys.h"

ScenarioStartInterface scenario_start_interface;

void ScenarioStartInterface::deinit() {
  active = 0;
  player_controller.restore_cursor();
}

uint8_t ScenarioStartInterface::input() {
  battle.enter_part();
  sys.set_state(9);
  return 1;
}
