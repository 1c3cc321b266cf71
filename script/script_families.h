// The function tables of the script function families, one source each (script/functions_<family>.cpp).
#pragma once

#include <span>

#include "script/script_function.h"

// Ids 201-203 and 397: nations and territories.
std::span<const ScriptFunctionEntry> script_functions_nations();
// Ids 168-185 and 352: places.
std::span<const ScriptFunctionEntry> script_functions_places();
// Ids 186-200: facilities.
std::span<const ScriptFunctionEntry> script_functions_facilities();
// Ids 204-216 and 218: finish, date and time.
std::span<const ScriptFunctionEntry> script_functions_game_time();
// Ids 263-276: end conditions.
std::span<const ScriptFunctionEntry> script_functions_end_conditions();
// Ids 277-292, 315, 330, 331: scenario flags, stage, mode, texts, saving, pause.
std::span<const ScriptFunctionEntry> script_functions_scenario();
// Ids 63-77, 79-84, 310, 335, 353, 354: unit attributes and counters (levels and experience wait
// for the units' own).
std::span<const ScriptFunctionEntry> script_functions_unit_attributes();
// Ids 1-3: a random number and the weather.
std::span<const ScriptFunctionEntry> script_functions_random();
// Ids 5-7, 9-25, 332-334, 340, 341, 362, 371, 372, 374-377, 388: items.
std::span<const ScriptFunctionEntry> script_functions_items();
// Ids 26-40: gates and walls.
std::span<const ScriptFunctionEntry> script_functions_structures();
// Ids 219-260, 338, 402: the scenario's counters.
std::span<const ScriptFunctionEntry> script_functions_counters();

// Orders, tasks and unit lookups.
// Ids 323-327: orders and tasks.
std::span<const ScriptFunctionEntry> script_functions_orders();
// Ids 161-167: the task that applies to a unit.
std::span<const ScriptFunctionEntry> script_functions_tasks();
// Ids 41-56, 58-62, 336, 337, 342, 343: unit lookups and combat queries.
std::span<const ScriptFunctionEntry> script_functions_unit_lookup();
// ---- script functions over units ----
// Ids 85-96, 98, 99, 101, 347-349, 373: creating, restoring, deleting and placing units (mounting
// waits for the units' own).
std::span<const ScriptFunctionEntry> script_functions_unit_create();
// Ids 157, 158, 217, 261, 262, 380, 381, 384, 391: player control.
std::span<const ScriptFunctionEntry> script_functions_player_control();
// Ids 102-116: interaction, bribery and retreat.
std::span<const ScriptFunctionEntry> script_functions_interaction();
// Ids 117-126, 311-314, 328, 358, 359, 399, 401, 407: armour, names, hit points, weapons, prisoners.
std::span<const ScriptFunctionEntry> script_functions_unit_state();
// Ids 127-140, 351, 360, 361, 389: attach points and crews.
std::span<const ScriptFunctionEntry> script_functions_crews();
// Ids 141-156, 159, 160, 350, 355, 387, 400: teams.
std::span<const ScriptFunctionEntry> script_functions_teams();
// ---- message, screen and flow functions ----
// Ids 4, 8, 304-307, 329, 344-346, 356, 357, 364-370, 385, 392, 398, 403, 404, 406: messages,
// screens and the flow between parts (363 is served by the call itself).
std::span<const ScriptFunctionEntry> script_functions_messages();
// Ids 293-303, 386, 390, 405: cut scenes and the camera.
std::span<const ScriptFunctionEntry> script_functions_cut_scene();
