/*
 * Connects the sound code to the game's settings, clocks and music table, and starts and stops the
 * sound objects. start_sound_services() fills the hooks before its first init() call, so they are
 * in place for the objects it starts. load_sound_tables() sets up the tables, among them
 * music_res, from which choose_menu_music() picks its track.
 */
#include "game/sound_start.h"

#include "game/config.h"
#include "game/sys.h"
#include "items/music_res.h"
#include "media/ambient_music_player.h"
#include "media/audio.h"
#include "media/music_player.h"
#include "media/sound_3d.h"
#include "media/sound_effects.h"
#include "media/sound_hooks.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "media/video_reader.h"

namespace {

SoundSettings settings_from_config() {
  SoundSettings s;
  s.music_volume = config.music_volume;
  s.ambient_volume = config.ambient_volume;
  s.effect_volume = config.effect_volume;
  s.sound_effects = config.sound_effects;
  s.sound_3d = config.sound_3d;
  return s;
}

}  // namespace

void start_sound_services() {
  // The hook holds the function and not its result, so each call sees the values config has at
  // that time.
  sound_hooks.settings = settings_from_config;
  sound_hooks.app_state = [] { return static_cast<int>(sys.current_state); };
  sound_hooks.frame_clock = [] { return sys.frame_clock; };
  sound_hooks.frame_elapsed = [] { return sys.frame_elapsed; };
  sound_hooks.game_clock = [] { return sys.game_clock; };
  sound_hooks.music_count = [] { return music_res.count(); };
  // An id without a record gives null, so the caller must test the name.
  sound_hooks.music_file = [](int32_t id) -> const char* {
    const MusicRecord* r = music_res[id];
    return r ? r->file : nullptr;
  };
  audio.init();
  sound_3d.init();
  music_player.init();
  ambient_music_player.init();
  se.init();
}

void load_sound_tables() {
  music_res.init();
  sound_res.init();
  sound_man.init();
}

void stop_sound_services() {
  video_player.close();
  movie_start_time = 0;
  music_player.deinit();
  ambient_music_player.deinit();
  sound_man.deinit();
  sound_res.deinit();
  music_res.deinit();
  se.deinit();
  audio.deinit();
  sound_3d.deinit();
}

void choose_menu_music(int state) {
  // An open video silences the music whatever the state is.
  if (video_player.is_open) {
    music_player.stop();
    return;
  }
  if (state != 0 && state != 1 && state != 3 && state != 15) return;
  const int32_t track = music_res.first_of_kind(MusicRes::KIND_MENU);
  // Track 0 means none was found. A track already playing is left alone, so repeated calls do not
  // start it over.
  if (track && !music_player.is_playing(track)) music_player.play(track, MUSIC_LOOP);
}
