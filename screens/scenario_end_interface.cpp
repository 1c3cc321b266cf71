#include "screens/scenario_end_interface.h"

#include "control/player_controller.h"
#include "game/battle.h"
#include "game/game.h"
#include "game/sys.h"

ScenarioEndInterface scenario_end_interface;

void ScenarioEndInterface::deinit() {
  active = 0;
  player_controller.restore_cursor();
}

uint8_t ScenarioEndInterface::input() {
  battle.start(game.scenario.number + 1, 1, 1);
  sys.set_state(12);
  return 1;
}
