/*
 * Copies the music radius and the per-difficulty factors out of the settings table, then answers
 * the factors for the configured difficulty. read_game_settings needs game_play_res loaded first,
 * as a missing key is fatal; until it runs, the factors are 0.
 */
#include "game/game_settings.h"

#include "game/config.h"
#include "game/game_play_res.h"

int32_t battle_music_radius = 0;
float damage_factor[DIFFICULTY_COUNT] = {};
float accuracy_factor[DIFFICULTY_COUNT] = {};
float block_factor[DIFFICULTY_COUNT] = {};

namespace {

// Casting a float beyond the integer range is undefined, so NaN gives 0 and the ends saturate: 3e9
// gives 2147483647.
int32_t truncated(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

void read_game_settings() {
  battle_music_radius = truncated(game_play_res.real("MUSIC", "BATTLE_R"));
  static const char* const damage_keys[DIFFICULTY_COUNT] = {"EASY_D", "NORM_D", "DIFF_D", "VDIFF_D"};
  static const char* const accuracy_keys[DIFFICULTY_COUNT] = {"EASY_A", "NORM_A", "DIFF_A", "VDIFF_A"};
  for (int i = 0; i < DIFFICULTY_COUNT; ++i) damage_factor[i] = game_play_res.real("GAME", damage_keys[i]);
  for (int i = 0; i < DIFFICULTY_COUNT; ++i)
    accuracy_factor[i] = game_play_res.real("GAME", accuracy_keys[i]);
  // The blocking factors are a set of their own, filled from the same keys.
  for (int i = 0; i < DIFFICULTY_COUNT; ++i) block_factor[i] = game_play_res.real("GAME", accuracy_keys[i]);
}

// A configured difficulty past the last level uses the last one.
int difficulty_index() {
  const int d = config.difficulty;
  return d < DIFFICULTY_COUNT ? d : DIFFICULTY_COUNT - 1;
}

float difficulty_damage_factor() {
  return damage_factor[difficulty_index()];
}

float difficulty_accuracy_factor() {
  return accuracy_factor[difficulty_index()];
}

float difficulty_block_factor() {
  return block_factor[difficulty_index()];
}
