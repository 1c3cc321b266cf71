#include "flow/battle.h"

#include <vector>

#include "control/player_controller.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "foundation/error_reporter.h"
#include "foundation/mem.h"
#include "game/game_file.h"
#include "game/game_file_array.h"
#include "game/profile_array.h"
#include "screens/main_game_interface.h"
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

namespace {

// What a failed load may have read is dropped: the game-state sections go back to an empty game
// and the profiles are read again from their files.
void forget_loaded_game() {
  game.scenario.reset();
  for (EndCondition& c : game.end_conditions) c.clear();
  game.end_condition_count = 0;
  game.end_state = 0;
  if (game.unique_items) mem_del(game.unique_items);
  if (game.known_items) mem_del(game.known_items);
  game.unique_items = game.known_items = nullptr;
  game.unique_count = game.unique_capacity = game.known_count = game.known_capacity = 0;
  player_controller.read_record(std::vector<uint8_t>(PlayerController::RECORD_SIZE, 0).data());
  main_game_interface.objectives = {};
  battle.state = 0;
  profile_array.discard();
  profile_array.init(1);
}

}  // namespace

int Battle::resume(GameFile* slot) {
  ++resume_count;
  state = 0;
  scenario_load_interface.report_base(5);
  // The current profile goes back to its file; the saved game brings every profile with it.
  profile_array.deinit();
  scenario_load_interface.report_base(8);
  game_file_array.clear_message();
  if (!slot || !slot->load()) {
    if (!slot) error_reporter.note("Cannot load a saved game: no slot was chosen");
    forget_loaded_game();
    return 0;
  }
  scenario_load_interface.report_base(13);
  state = STATE_RUNNING;
  scenario_load_interface.report_base(100);
  return 1;
}
