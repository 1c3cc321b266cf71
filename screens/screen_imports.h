// What the screens import from the program's flow above them (global `screen_imports`): the
// application state, the game speed, the frame passes, the battle and the campaign record. The top
// layer connects every slot at start-up; an unset slot is a fatal error naming it.
#pragma once

#include <cstdint>

#include "foundation/import.h"
#include "game/app_state.h"

class EndCondition;
class GameFile;
class Scenario;

struct ScreenImports {
  // Sys::set_state: the state to switch to before the next frame; the current state.
  Import<void(AppState)> set_state{"screens.set_state"};
  Import<AppState()> current_state{"screens.current_state"};
  // Sys::set_game_speed (0 pauses).
  Import<void(float)> set_game_speed{"screens.set_game_speed"};
  // One display pass, and the present of the frame it drew.
  Import<void()> display{"screens.display"};
  Import<void()> present{"screens.present"};
  // Ends the run (the quit confirmation's answer).
  Import<void()> quit{"screens.quit"};
  // Battle::start (scenario, part, continuing), Battle::enter_part (1 when the part runs, 0 when it
  // could not start and the player was told why) and Battle::resume (1 when the saved game was
  // restored, 0 when its load failed and nothing of it runs).
  Import<void(int, int, int)> start_battle{"screens.start_battle"};
  Import<int()> enter_battle_part{"screens.enter_battle_part"};
  Import<int(GameFile*)> resume_battle{"screens.resume_battle"};
  // Sys::pause_game and Sys::resume_game: the game stands still while an overlay is up, and goes
  // on at the kept speed when it closes.
  Import<void()> pause_game{"screens.pause_game"};
  Import<void()> resume_game{"screens.resume_game"};
  // Whether a scenario part runs, its 1-based part number, and the end of the running part.
  Import<bool()> battle_running{"screens.battle_running"};
  Import<int32_t()> battle_part{"screens.battle_part"};
  Import<void()> end_battle{"screens.end_battle"};
  // The current scenario's number, and the game's profile carry-over flag.
  Import<int32_t()> scenario_number{"screens.scenario_number"};
  Import<void(uint8_t)> set_profile_carry_over{"screens.set_profile_carry_over"};
  // ---- the end of a scenario ----
  // The game's scenario, its cut-scene flag, its end-condition slots (n 1..count; null outside) and
  // the campaign's total play time (ms).
  Import<Scenario*()> scenario{"screens.scenario"};
  Import<bool()> cut_scene{"screens.cut_scene"};
  Import<int32_t()> end_condition_count{"screens.end_condition_count"};
  Import<EndCondition*(int32_t)> end_condition{"screens.end_condition"};
  Import<uint32_t()> total_play_time{"screens.total_play_time"};
  // The book's continue: the party, the fallen heroes' copies, the unique and known items, the gold,
  // the play time and the command points into the current profile, which is saved; nothing
  // without a profile.
  Import<void()> store_campaign_in_profile{"screens.store_campaign_in_profile"};
  // The game's result: 0 running, 1 won, 2 lost, 3 ended.
  Import<void(int8_t)> set_game_result{"screens.set_game_result"};
  // Sys::change_state: the state switch at once.
  Import<void(AppState)> change_state{"screens.change_state"};

  template <class F>
  void each(F&& f) {
    f(set_state), f(current_state), f(set_game_speed), f(display), f(present), f(quit), f(start_battle),
        f(enter_battle_part), f(resume_battle), f(pause_game), f(resume_game), f(battle_running),
        f(battle_part), f(end_battle), f(scenario_number), f(set_profile_carry_over);
    // the end of a scenario
    f(scenario), f(cut_scene), f(end_condition_count), f(end_condition), f(total_play_time),
        f(store_campaign_in_profile), f(set_game_result), f(change_state);
  }
};

extern ScreenImports screen_imports;
