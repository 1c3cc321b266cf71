/*
 * Copies nine WEFFECTS values of the gameplay settings, seven whole numbers and two reals, into
 * the global lightning_settings; the weather system reads them when it makes or flashes a bolt, so
 * this has to run first.
 */
#include "world/weather_settings.h"

#include "game/game_play_res.h"

LightningSettings lightning_settings;

void read_weather_settings() {
  LightningSettings& s = lightning_settings;
  const char* const section = "WEFFECTS";
  s.LG_MND = game_play_res.integer(section, "LG_MND");
  s.LG_R = game_play_res.integer(section, "LG_R");
  s.LG_MNH = game_play_res.integer(section, "LG_MNH");
  s.LG_MXH = game_play_res.integer(section, "LG_MXH");
  s.LG_T = game_play_res.integer(section, "LG_T");
  s.LG_LT = game_play_res.integer(section, "LG_LT");
  s.LG_ITV = game_play_res.integer(section, "LG_ITV");
  s.LG_V = game_play_res.real(section, "LG_V");
  s.LG_G = game_play_res.real(section, "LG_G");
}
