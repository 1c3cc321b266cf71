/*
 * Brings the sound globals up in two phases and down in one; `Sys::init_fonts` runs the second
 * phase only when it finds its game set, while the stop covers both regardless.
 */
#include "flow/sound_start.h"

#include "data/music_res.h"
#include "flow/sys.h"
#include "media/ambient_music_player.h"
#include "media/audio.h"
#include "media/music_player.h"
#include "media/sound_3d.h"
#include "media/sound_effects.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "media/video_reader.h"

void start_sound_services() {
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
  // Zero makes `Sys::display` take the next movie's first update as its start.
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
