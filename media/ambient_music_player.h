// The ambience player (global `ambient_music_player`): three tracks of the music table at once on
// stream sources 2 to 4 of the sound manager (track 0 a looping background, tracks 1 and 2
// one-shot sounds), with one common volume and fades of 5000 ms.
#pragma once

#include <cstdint>

#include "media/music_player.h"

class AmbientMusicPlayer {
 public:
  static constexpr int32_t FADE_MS = 5000;
  static constexpr int TRACKS = 3;

  ~AmbientMusicPlayer();

  void init();
  void deinit();
  int play(int32_t track_id, int32_t index, int32_t mode);
  int stop(int32_t index);
  bool is_playing(int32_t track_id, int32_t index);
  void set_volume(int32_t v);
  void set_mode(int32_t m, int32_t index);
  void update();

  int32_t enabled = 0;
  int32_t track_ids[TRACKS] = {};
  int32_t modes[TRACKS] = {};
  int32_t volume = 0;
  int32_t one_shot_delay = 0;  // kept here by the music chooser
  uint32_t start_times[TRACKS] = {};
  int32_t fade_remaining[TRACKS] = {};
  uint32_t last_update = 0;
  VideoReader* readers[TRACKS] = {};

 private:
  Sound3dSource* source(int32_t index) const;
};

extern AmbientMusicPlayer ambient_music_player;
