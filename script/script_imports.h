// What the script layer imports from the layers above it (global `script_imports`): the game
// object's flags, their backup, the scenario, the end-condition slots, saving the game and the
// stop-unit-process flag, and the HUD's objective list. The top layer connects every slot at
// start-up; an unset slot is a fatal error naming it.
#pragma once

#include <cstdint>

#include "foundation/import.h"

class EndCondition;
class Scenario;

struct ScriptImports {
  // Flag n (1..32) of a flag word of the current part (0 the scenario flags, 1 to 3 the event flags,
  // 2 and 3); the value is 0 or 1.
  Import<void(int32_t word, int32_t n, int32_t value)> set_flag_bit{"script.set_flag_bit"};
  Import<int32_t(int32_t word, int32_t n)> get_flag_bit{"script.get_flag_bit"};
  // Clears the current part's event flags.
  Import<void()> reset_event_flags{"script.reset_event_flags"};
  // Copies the current part's four flag words into the game's one backup, or back.
  Import<void()> backup_flags{"script.backup_flags"};
  Import<void()> restore_flags{"script.restore_flags"};
  // The game's scenario (its parts, the current one, its mode).
  Import<Scenario*()> scenario{"script.scenario"};

  // Adds an end-condition slot (cleared, enabled): answers its number, 0 when all 40 are in use.
  Import<int32_t()> add_end_condition{"script.add_end_condition"};
  // Clears the last slot: answers the slots left, 0 when there was none.
  Import<int32_t()> del_end_condition{"script.del_end_condition"};
  // Slots in use.
  Import<int32_t()> end_condition_count{"script.end_condition_count"};
  // Slot n (1..40), null outside.
  Import<EndCondition*(int32_t n)> end_condition{"script.end_condition"};

  // Saves the game as "SAVE\" + name + ".SAV" (or into the slot already saved under that name),
  // with `title` for a new slot; answers 1, or 0 when nothing was saved.
  Import<int32_t(const char* name, const char* title, int32_t autosave)> save_game{"script.save_game"};
  // The game's stop-unit-process flag.
  Import<void(uint8_t)> set_stop_unit_process{"script.set_stop_unit_process"};

  // The HUD's objective list, by slot index (0-based): a row added at the end, put at the head
  // (shown), removed, labelled new, completed or failed (shown).
  Import<void(int32_t)> objective_add{"script.objective_add"};
  Import<void(int32_t)> objective_push{"script.objective_push"};
  Import<void(int32_t)> objective_remove{"script.objective_remove"};
  Import<void(int32_t)> objective_update{"script.objective_update"};
  Import<void(int32_t)> objective_complete{"script.objective_complete"};
  Import<void(int32_t)> objective_fail{"script.objective_fail"};

  // The game's finish state: 0 running, 1 won, 2 lost.
  Import<int8_t()> finish_state{"script.finish_state"};
  Import<void(int8_t)> set_finish_state{"script.set_finish_state"};

  // ---- script functions over units ----
  // The game's party gold (32-bit signed), read and written in place.
  Import<int32_t*()> party_gold{"script.party_gold"};

  // ---- scenario counters ----
  // The game's challenge flags and restart durations (attribute 0..3, challenge 0..4), its challenge
  // duration and delay before win, read and written in place.
  Import<int8_t*(int32_t attribute, int32_t challenge)> challenge_flag{"script.challenge_flag"};
  Import<uint32_t*(int32_t attribute, int32_t challenge)> challenge_restart{"script.challenge_restart"};
  Import<uint32_t*()> challenge_duration{"script.challenge_duration"};
  Import<uint32_t*()> victory_delay{"script.victory_delay"};
  // A scenario part is loaded and running.
  Import<bool()> battle_running{"script.battle_running"};

  // ---- message, screen and flow functions ----
  // Drops every message box, opens the game-over screen unless it is shown, and sets its message.
  Import<void(const char* text)> game_over_message{"script.game_over_message"};
  // Pauses the game the way a screen does.
  Import<void()> pause_game{"script.pause_game"};
  // Opens the final victory; false (nothing opened) while the game-over screen is shown.
  Import<bool()> open_final_victory{"script.open_final_victory"};
  // Starts the ending of kind 0 (good) or 1 (bad).
  Import<void(int32_t kind)> open_ending{"script.open_ending"};
  // The application's flag that lets the music play side-environment tracks (0 or 1).
  Import<void(uint8_t)> set_music_side_environment{"script.set_music_side_environment"};
  // The game's cut-scene flag.
  Import<uint8_t()> cut_scene_flag{"script.cut_scene_flag"};
  // The message boxes: a box with a speaker name (null none) or a speaker unit, and a voice; the new
  // box's record number, 0 when a box with the same text (case ignored) is up.
  Import<int32_t(const char* text, const char* speaker, int32_t voice)> add_message{"script.add_message"};
  Import<int32_t(const char* text, int32_t unit, int32_t voice)> add_unit_message{"script.add_unit_message"};
  // Whether a box with that text (case ignored) is up.
  Import<bool(const char* text)> message_shown{"script.message_shown"};
  // Sets the voice of box n; false when there is none.
  Import<bool(int32_t n, int32_t voice)> set_message_voice{"script.set_message_voice"};
  // The item type of the letter last read (0 after another close); the letter of an item type opened,
  // and whether one is open.
  Import<int16_t()> last_letter_read{"script.last_letter_read"};
  Import<void(int32_t type)> open_letter{"script.open_letter"};
  Import<bool()> letter_open{"script.letter_open"};
  // The shop opened for a facility and a customer, and whether it is open.
  Import<void(int32_t facility, int32_t unit)> open_shop{"script.open_shop"};
  Import<bool()> shop_open{"script.shop_open"};
  // Closes the unit attribute screen when it is shown.
  Import<void()> close_unit_attributes{"script.close_unit_attributes"};
  // The HUD's objective list shown and blinking.
  Import<void()> show_objectives{"script.show_objectives"};
  // The objective menu opened through the interface switcher, and whether it is open.
  Import<void()> open_objective_menu{"script.open_objective_menu"};
  Import<bool()> objective_menu_open{"script.objective_menu_open"};
  // The load screen between parts with the part's picture number.
  Import<void(uint8_t picture)> start_interlude{"script.start_interlude"};
  // Kill panel 1 or 2: shown, started with a kind, ended, its limit set.
  Import<bool(int32_t panel)> kill_panel_shown{"script.kill_panel_shown"};
  Import<void(int32_t panel, uint8_t kind)> start_kill_panel{"script.start_kill_panel"};
  Import<void(int32_t panel)> end_kill_panel{"script.end_kill_panel"};
  Import<void(int32_t panel, int32_t limit)> set_kill_limit{"script.set_kill_limit"};

  // ---- item functions ----
  // Shows the text as a short message over play.
  Import<void(const char* text)> short_message{"script.short_message"};
  // The item types the game has shown in the armoury, and the armoury opened on a type and level.
  Import<bool(int16_t type)> is_known_item{"script.is_known_item"};
  Import<void(int16_t type)> add_known_item{"script.add_known_item"};
  Import<void(int16_t type, int32_t level)> open_armory{"script.open_armory"};
  // dialog boxes: a shown line into the message log under the scenario and the game clock
  Import<void(const char* text, const char* portrait)> log_dialog_line{"script.log_dialog_line"};

  template <class F>
  void each(F&& f) {
    f(set_flag_bit), f(get_flag_bit), f(reset_event_flags), f(backup_flags), f(restore_flags), f(scenario),
        f(add_end_condition), f(del_end_condition), f(end_condition_count), f(end_condition), f(save_game),
        f(set_stop_unit_process), f(objective_add), f(objective_push), f(objective_remove),
        f(objective_update), f(objective_complete), f(objective_fail), f(finish_state), f(set_finish_state);
    // script functions over units
    f(party_gold);
    // scenario counters
    f(challenge_flag), f(challenge_restart), f(challenge_duration), f(victory_delay), f(battle_running);
    // message, screen and flow functions
    f(game_over_message), f(pause_game), f(open_final_victory), f(open_ending), f(set_music_side_environment),
        f(cut_scene_flag), f(add_message), f(add_unit_message), f(message_shown), f(set_message_voice),
        f(last_letter_read), f(open_letter), f(letter_open), f(open_shop), f(shop_open),
        f(close_unit_attributes), f(show_objectives), f(open_objective_menu), f(objective_menu_open),
        f(start_interlude), f(kill_panel_shown), f(start_kill_panel), f(end_kill_panel), f(set_kill_limit);
    // item functions
    f(short_message), f(is_known_item), f(add_known_item), f(open_armory);
    f(log_dialog_line);
  }
};

extern ScriptImports script_imports;
