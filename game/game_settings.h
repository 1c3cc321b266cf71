// The GAME and MUSIC sections of the gameplay settings: the battle-music radius and the difficulty
// factors. Read once at start-up, after the settings file is loaded.
#pragma once

#include <cstdint>

inline constexpr int DIFFICULTY_COUNT = 4;

// Radius in world units around the controlled hero within which a hostile unit brings battle music.
extern int32_t battle_music_radius;
// Per difficulty (easy, normal, difficult, very difficult): the damage dealt by units hostile to the
// controlled hero, a unit's accuracy in the AI's attack reactions, and the blocking percentage.
extern float damage_factor[DIFFICULTY_COUNT];
extern float accuracy_factor[DIFFICULTY_COUNT];
extern float block_factor[DIFFICULTY_COUNT];

// Reads MUSIC/BATTLE_R, then GAME/EASY_D .. VDIFF_D, then GAME/EASY_A .. VDIFF_A twice.
void read_game_settings();

// The options' difficulty as an index of the factor tables: a value from "CONFIG.DAT" beyond the
// last difficulty counts as the last.
int difficulty_index();
float difficulty_damage_factor();
float difficulty_accuracy_factor();
float difficulty_block_factor();
