#include "flow/battle.h"

#include "flow/game.h"
#include "flow/sys.h"
#include "game/game_file.h"
#include "screens/scenario_load_interface.h"

Battle battle;

void Battle::start(int scenario, int part_number, int) {
  ++start_count;
  game.scenario.number = scenario;
  part = part_number;
}

void Battle::enter_part() {
  ++enter_count;
  // The loading of the part's world reports its steps to the load screen: first the part set-up,
  // then the world.
  scenario_load_interface.report_base(5);
  scenario_load_interface.report_base(15);
  scenario_load_interface.report_done();
  sys.set_game_speed(1.0f);
}

void Battle::resume(GameFile* slot) {
  ++resume_count;
  if (slot) game.scenario.number = static_cast<int32_t>(slot->scenario_number);
  scenario_load_interface.report_base(100);
}
