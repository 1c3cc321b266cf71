// The music player (global `music_player`): one track of the music table streamed from "MUSIC\"
// on stream source 1 of the sound manager, played once, looped or faded out over 8000 ms. It runs
// on the frame clock, so music goes on while the game is paused.
#pragma once

#include <cstdint>

class VideoReader;
class Sound3dSource;

// Track modes of both music players.
enum MusicMode : int32_t { MUSIC_ONCE = 0, MUSIC_LOOP = 1, MUSIC_FADE = 2 };

// The file path of music record `id` ("MUSIC\" + its file), or null when there is none.
const char* music_track_path(int32_t id);

class MusicPlayer {
 public:
  static constexpr int32_t FADE_MS = 8000;

  ~MusicPlayer();

  void init();
  void deinit();
  // Answers whether the track can sound (its file has sound); 0 when refused.
  int play(int32_t track_id, int32_t mode);
  // -1 when not enabled, else 1.
  int stop();
  bool is_playing(int32_t track_id);
  void set_volume(int32_t v);
  void set_mode(int32_t m);
  void update();

  int32_t enabled = 0;
  int32_t track_id = 0;
  int32_t mode = 0;
  int32_t volume = 0;
  uint32_t start_time = 0;
  int32_t fade_remaining = 0;
  uint32_t last_update = 0;
  VideoReader* reader = nullptr;
};

extern MusicPlayer music_player;
