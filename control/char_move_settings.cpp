/*
 * Fills the static tuning values of the hero controls in one pass and ends with the single range
 * check on them. The values are shared by the whole program, so load() has to run before a control
 * reads one.
 */
#include "control/char_move_settings.h"

#include "foundation/error_reporter.h"
#include "game/game_play_res.h"

float CharMoveSettings::aim_radius = 0.0f;
float CharMoveSettings::aim_max_distance = 0.0f;
float CharMoveSettings::aim_height = 0.0f;
float CharMoveSettings::turn_angle = 0.0f;
int32_t CharMoveSettings::jump_max_ms = 0;
int32_t CharMoveSettings::jump_min_ms = 0;
int32_t CharMoveSettings::chain_permille = 0;
int32_t CharMoveSettings::critical_ms = 0;

// The check comes after the eight reads. A JUMPMAXD of 0 or -5 is reported with that number, under
// the default file name when no path is stored.
void CharMoveSettings::load() {
  aim_radius = game_play_res.real("CHARMOVE", "AIM_R");
  aim_max_distance = game_play_res.real("CHARMOVE", "AIM_MXD");
  aim_height = game_play_res.real("CHARMOVE", "AIM_HA");
  turn_angle = game_play_res.real("CHARMOVE", "TURN_ANG");
  jump_max_ms = game_play_res.integer("CHARMOVE", "JUMPMAXD");
  jump_min_ms = game_play_res.integer("CHARMOVE", "JUMPMIND");
  chain_permille = game_play_res.integer("CHARMOVE", "CHAINPRO");
  critical_ms = game_play_res.integer("CHARMOVE", "CRI_TIME");
  // The jump speed divides by it.
  if (jump_max_ms <= 0)
    error_reporter.fatal("%s, section CHARMOVE, key JUMPMAXD: the value %d must be above 0",
                         game_play_res.path[0] ? game_play_res.path : "RESOURCE\\GAMEPLAY.RES", jump_max_ms);
}
