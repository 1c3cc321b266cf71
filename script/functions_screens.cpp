// The game-over message, the final victory and the ending (ids 4, 392, 406): the calls of an event
// script that hand the screen over at the end of a part or of the campaign.
#include <string>

#include "control/player_controller.h"
#include "game/scenario.h"
#include "script/script_families.h"
#include "script/script_function.h"
#include "script/script_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"

namespace {

constexpr int32_t GOOD_ENDING = 0, BAD_ENDING = 1;

// The message names a line of the script's dialog text or stands as written; the controlled hero,
// when alive, stops.
void call_gameover_msg(ScriptCall& call) {
  const std::string text = call.text(0);
  script_imports.game_over_message(text.c_str());
  const int32_t hero = int32_t(player_controller.unit_recno);
  if (hero > 0 && hero <= unit_array.size() && !unit_array.is_deleted(hero))
    if (Unit* u = unit_array[hero]; u && !u->is_dead()) u->stop();
  call.answer(1);
}

// The flag is not read.
void set_victory_display_flag(ScriptCall& call) {
  script_imports.pause_game();
  if (script_imports.open_final_victory())
    if (Scenario* s = script_imports.scenario())
      for (int32_t& t : s->count_time) t = 0;
  call.answer(1);
}

void show_ending(ScriptCall& call) {
  const int32_t kind = call.integer(0);
  if (kind == GOOD_ENDING || kind == BAD_ENDING) script_imports.open_ending(kind);
  call.answer(1);
}

constexpr ScriptFunctionEntry functions[] = {
    {4, call_gameover_msg},
    {392, set_victory_display_flag},
    {406, show_ending},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_screens() {
  return functions;
}
