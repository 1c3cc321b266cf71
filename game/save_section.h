// The sections of a saved game's body, named; a section's number is its place in the file. Each
// has one row in the section table of flow/saved_game.cpp: its number, its name in messages, its
// writer and its reader.
#pragma once

enum class SaveSection : int {
  game_info = 1,
  application,
  worlds,
  game,
  battle,
  news,
  nations,
  places,
  facilities,
  map_items,
  animated_items,
  thrown_projectiles,
  units,
  player_profiles,
  player_controller,
  light_system,
  main_game_screen,
  territories,
  triggers,
  message_log,
};

constexpr int section_number(SaveSection s) {
  return static_cast<int>(s);
}
