#include "game/battle.h"

#include "game/game.h"
#include "game/game_file.h"
#include "game/sys.h"

Battle battle;

void Battle::start(int scenario, int part_number, int) {
  ++start_count;
  game.scenario.number = scenario;
  part = part_number;
}

void Battle::enter_part() {
  ++enter_count;
  // The loading of the part's world reports its steps here: first the part set-up, then the world.
  if (report_base) report_base(5);
  if (report_base) report_base(15);
  if (report_done) report_done();
  sys.set_game_speed(1.0f);
}

void Battle::resume(GameFile* slot) {
  ++resume_count;
  if (slot) game.scenario.number = static_cast<int32_t>(slot->scenario_number);
  if (report_base) report_base(100);
}
