/*
 * Streams one music track at a time through a VideoReader into stream source 1 of the sound
 * manager. play opens the file and notes the clock time it began; later calls hand the reader the
 * time elapsed since then, which is what moves the stream on. A non-zero track_id marks a loaded
 * track, and init must come before play.
 */
#include "media/music_player.h"

#include <cstdio>

#include "foundation/frame_clock.h"
#include "media/media_imports.h"
#include "media/sound_3d.h"
#include "media/sound_man.h"
#include "media/video_reader.h"

MusicPlayer music_player;

// Ids count from 1. The result points to a static buffer that the next call overwrites.
const char* music_track_path(int32_t id) {
  static char path[300];
  if (id < 1 || id > media_imports.music_count()) return nullptr;
  const char* file = media_imports.music_file(id);
  if (!file) return nullptr;
  std::snprintf(path, sizeof path, "MUSIC\\%s", file);
  return path;
}

MusicPlayer::~MusicPlayer() {
  deinit();
}

void MusicPlayer::init() {
  deinit();
  volume = media_imports.sound_settings().music_volume;
  enabled = 1;
}

void MusicPlayer::deinit() {
  if (!enabled) return;
  // Must precede clearing enabled, since stop does nothing once the player is disabled.
  stop();
  delete reader;
  reader = nullptr;
  enabled = 0;
}

int MusicPlayer::play(int32_t id, int32_t m) {
  Sound3dSource* source = sound_man.stream(1);
  const char* path = music_track_path(id);
  // Refusal comes before stop, so a bad id leaves the current track playing.
  if (!enabled || !path || !source) return 0;
  stop();
  if (!reader) reader = new VideoReader();
  reader->open(path, source);
  reader->set_looping(m == MUSIC_LOOP);
  if (reader->has_sound_source()) {
    source->set_position(0, 0, 0);
    source->set_relative(1);
  }
  track_id = id;
  mode = m;
  start_time = frame_clock.real_ms;
  fade_remaining = FADE_MS;
  // Needs track_id already set, because set_volume touches the source only while a track is
  // loaded.
  set_volume(volume);
  return reader->has_audio() ? 1 : 0;
}

int MusicPlayer::stop() {
  if (!enabled) return -1;
  if (reader) reader->close();
  track_id = 0;
  return 1;
}

bool MusicPlayer::is_playing(int32_t id) {
  if (!enabled || !track_id || !reader || (id != 0 && id != track_id)) return false;
  if (mode == MUSIC_LOOP) return true;
  // A faded track is no longer advanced.
  if (mode == MUSIC_FADE && fade_remaining <= 0) return false;
  // Asking also advances the stream in the once and fade modes; a looping track has already
  // answered true above.
  const int status = reader->update(frame_clock.real_ms - start_time);
  return status != VideoReader::ENDED && status != VideoReader::ENDED_WITH_PICTURE;
}

void MusicPlayer::set_volume(int32_t v) {
  if (!enabled) return;
  volume = v;
  Sound3dSource* source = sound_man.stream(1);
  if (track_id && source) source->set_gain(static_cast<float>(v) * 0.01f);
}

void MusicPlayer::set_mode(int32_t m) {
  // Only entering the fade refills it, so repeated calls do not restart it.
  if (m == MUSIC_FADE && mode != MUSIC_FADE) fade_remaining = FADE_MS;
  mode = m;
  if (reader) reader->set_looping(m == MUSIC_LOOP);
}

void MusicPlayer::update() {
  if (!enabled) return;
  const uint32_t now = frame_clock.real_ms;
  if (mode == MUSIC_LOOP) {
    if (track_id && reader && reader->is_open) {
      const int status = reader->update(now - start_time);
      if (status == VideoReader::ENDED || status == VideoReader::ENDED_WITH_PICTURE) {
        reader->seek(0);
        // Elapsed time must restart along with the rewound stream.
        start_time = now;
      }
    }
  } else if (mode == MUSIC_FADE) {
    if (is_playing(0)) {
      Sound3dSource* source = sound_man.stream(1);
      // With volume 80 and 4000 ms left the gain is 0.8 * 4000 / 8000 = 0.4.
      if (source)
        source->set_gain(static_cast<float>(volume) * 0.01f * static_cast<float>(fade_remaining) /
                         static_cast<float>(FADE_MS));
      // A second call at the same clock time must not subtract the frame's time twice.
      if (now != last_update) {
        fade_remaining -= static_cast<int32_t>(frame_clock.elapsed_ms);
        if (fade_remaining < 0) fade_remaining = 0;
      }
    }
  } else {
    // A track played once streams until it ends.
    is_playing(0);
  }
  last_update = now;
}
