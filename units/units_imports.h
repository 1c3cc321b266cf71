// What the units import from the layers above them (global `units_imports`): the unit AI's script
// table and its think, what the scheduler and the phases ask of the game, the player controller,
// the cut-scene mode, the critical-attack display and the victory notice. The top layer connects every slot
// at start-up; an unset slot is a fatal error naming it.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "foundation/import.h"

class ScriptBlock;
class Unit;

struct UnitsImports {
  // The record of the unit AI script of that name (file name without extension), 0 when none.
  Import<int32_t(const char*)> find_unit_script{"units.find_unit_script"};
  // The event scripts have stopped unit processing; a cut scene runs.
  Import<bool()> processing_stopped{"units.processing_stopped"};
  Import<bool()> cut_scene{"units.cut_scene"};
  // The record number of the unit the player controls, 0 none.
  Import<int32_t()> controlled_unit{"units.controlled_unit"};
  // In the command mode: true, with the point the camera looks at.
  Import<bool(D3DVECTOR&)> command_view_target{"units.command_view_target"};
  // The player controller's mode: 0..3 the hero modes, 4 the command mode.
  Import<int32_t()> control_mode{"units.control_mode"};
  // The cut-scene mode runs (its letterbox is up): energy and hit points do not come back.
  Import<bool()> cut_scene_mode{"units.cut_scene_mode"};
  // The victory notice is shown: troops, queues, physics activity and the AI rest.
  Import<bool()> victory_shown{"units.victory_shown"};
  // The hero has lost enough hit points for a critical combo to be offered.
  Import<void()> offer_critical_combo{"units.offer_critical_combo"};
  // The AI script of that record thinks for the unit; 0 when it decided nothing.
  Import<int32_t(int32_t, Unit&)> think{"units.think"};
  // The AI script of that record reacts to a change the unit's orders met.
  Import<void(int32_t, Unit&)> react{"units.react"};
  // The block is rewound and run for the unit.
  Import<void(ScriptBlock*, Unit&)> run_ai_block{"units.run_ai_block"};
  // The campaign carries the player profile's heroes into this scenario: a unit of a type the
  // current profile holds is its stored hero.
  Import<bool()> profile_in_use{"units.profile_in_use"};

  // The player controller's part in the actions: a new action other than RUN ends its run timing,
  // one other than an attack restarts its chain count; in hero mode 3 the camera keeps its heading
  // after mounting and dismounting.
  Import<void()> clear_run_start{"units.clear_run_start"};
  Import<void()> reset_chain_count{"units.reset_chain_count"};
  Import<void(int32_t)> hold_camera_heading{"units.hold_camera_heading"};

  // What the heroes pick up reaches the game: a gold bar is counted and reported; food is taken
  // (and counted) only when the game allows it, else a notice says so; gold of an item type joins
  // the player's gold (reported when `shown`); another item taken is reported (when `shown`) and
  // becomes known.
  Import<void()> gold_bar_found{"units.gold_bar_found"};
  Import<bool()> take_food{"units.take_food"};
  Import<void(int16_t item_type, int32_t amount, bool shown)> add_gold{"units.add_gold"};
  Import<void(int16_t item_type, int16_t count, bool shown)> item_taken{"units.item_taken"};

  // ---- death, kill credit, experience and levels ----
  // The mode of the current scenario part (0 normal, 1 interact, 2 training, 3 battle).
  Import<int32_t()> scenario_mode{"units.scenario_mode"};
  // The scenario keeps a copy of a fallen officer's record.
  Import<void(const Unit&)> add_fallen_officer{"units.add_fallen_officer"};
  // The game's counters of civilians killed (and of women among them) and of "English" units
  // killed by bribed ones.
  Import<void(bool female)> civilian_killed{"units.civilian_killed"};
  Import<void()> bribed_kill{"units.bribed_kill"};
  // The player controller: its hit counter and its command points (raised up to MAX_COM).
  Import<int32_t()> hit_count{"units.hit_count"};
  Import<void(int32_t)> add_command_points{"units.add_command_points"};
  // The HUD's rising experience numbers and level-up banner, a message box and a short message.
  Import<void(int32_t)> add_experience_text{"units.add_experience_text"};
  Import<void()> show_level_up{"units.show_level_up"};
  Import<void(const char*)> show_message{"units.show_message"};
  Import<void(const char*)> short_message{"units.short_message"};
  // ---- consumables and treasure ----
  // The game's speed (0 while paused): a potion's sound plays in the world only while it runs.
  Import<float()> game_speed{"units.game_speed"};
  // The game has already handed out that unique item type.
  Import<bool(int16_t item_type)> is_unique_item_given{"units.is_unique_item_given"};
  // ---- combat hits and damage ----
  // The number of the current scenario (the side factors single out one).
  Import<int32_t()> scenario_number{"units.scenario_number"};
  // A blow of the player's unit landed: the player controller's hit counter rises by 1; answers it.
  Import<int32_t()> raise_hit_count{"units.raise_hit_count"};
  // The HUD starts its hit-count display with the controller's count, unless it is running already.
  Import<void()> show_hit_count{"units.show_hit_count"};
  // The HUD shows the unit (record number) as the target of the player's hero.
  Import<void(int32_t)> set_target_unit{"units.set_target_unit"};
  // The player controller's chain count (1 outside a chain).
  Import<int32_t()> chain_count{"units.chain_count"};
  // A critical blow killed: the critical-attack display shows its kill banner.
  Import<void()> start_kill_banner{"units.start_kill_banner"};
  // The voice key of the unit's spoken lines ("_ZERA_" and the like); null for a unit without one.
  Import<const char*(int32_t)> rts_voice_key{"units.rts_voice_key"};
  // ---- hero switching ----
  // The player controller passes control to the next party hero (0) or to the hero at place 1..4.
  Import<void(int32_t)> switch_to_next_hero{"units.switch_to_next_hero"};
  // ---- status bars ----
  // The unit (record number) is in the command mode's current selection group.
  Import<bool(int32_t)> rts_group_contains{"units.rts_group_contains"};
  // ---- mounts ----
  // The controlled hero fell off his mount: the player controller's riding flag is cleared.
  Import<void()> clear_riding{"units.clear_riding"};
  // ---- ladders ----
  // The controlled hero got off his ladder: the player controller leaves its climbing.
  Import<void()> leave_common{"units.leave_common"};
  // ---- mercenaries ----
  // The player's gold, and a hire's price taken from it.
  Import<int32_t()> player_gold{"units.player_gold"};
  Import<void(int32_t)> spend_gold{"units.spend_gold"};
  // The scenario counts a mercenary hired and the gold spent on it.
  Import<void(int32_t price)> mercenary_hired{"units.mercenary_hired"};
  // The gold is short: the not-enough-gold message, once until the scenario's flag is cleared.
  Import<void()> gold_short{"units.gold_short"};

  template <class F>
  void each(F&& f) {
    f(find_unit_script), f(processing_stopped), f(cut_scene), f(controlled_unit), f(command_view_target),
        f(control_mode), f(cut_scene_mode), f(victory_shown), f(offer_critical_combo), f(think), f(react),
        f(run_ai_block), f(profile_in_use), f(clear_run_start), f(reset_chain_count), f(hold_camera_heading),
        f(gold_bar_found), f(take_food), f(add_gold), f(item_taken);
    // death, kill credit, experience and levels
    f(scenario_mode), f(add_fallen_officer), f(civilian_killed), f(bribed_kill), f(hit_count),
        f(add_command_points), f(add_experience_text), f(show_level_up), f(show_message), f(short_message),
        f(game_speed), f(is_unique_item_given), f(scenario_number), f(raise_hit_count), f(show_hit_count),
        f(set_target_unit), f(chain_count), f(start_kill_banner), f(rts_voice_key);
    // hero switching
    f(switch_to_next_hero);
    // status bars
    f(rts_group_contains);
    // mounts
    f(clear_riding);
    // ladders
    f(leave_common);
    // mercenaries
    f(player_gold), f(spend_gold), f(mercenary_hired), f(gold_short);
  }
};

extern UnitsImports units_imports;
