/*
 * Runs the three ambience tracks, each as a VideoReader that feeds one stream source of the sound
 * manager. play() stops what the track held, opens the new file in a reader made on first use and
 * kept until deinit(), and notes the id, mode and start time. From then on update() must be called
 * regularly, since it hands the readers their elapsed time, restarts looping tracks and lowers
 * fading ones. A track id of 0 marks a stopped track. While the enabled flag is clear, play(),
 * stop(), set_volume() and update() do nothing.
 */
#include "media/ambient_music_player.h"

#include "foundation/frame_clock.h"
#include "media/media_imports.h"
#include "media/sound_3d.h"
#include "media/sound_man.h"
#include "media/video_reader.h"

AmbientMusicPlayer ambient_music_player;

AmbientMusicPlayer::~AmbientMusicPlayer() {
  deinit();
}

Sound3dSource* AmbientMusicPlayer::source(int32_t index) const {
  return sound_man.stream(index + 2);
}

void AmbientMusicPlayer::init() {
  deinit();
  volume = media_imports.sound_settings().ambient_volume;
  enabled = 1;
}

void AmbientMusicPlayer::deinit() {
  if (!enabled) return;
  // The flag must still be set here, because stop() refuses to close a reader without it.
  for (int i = 0; i < TRACKS; ++i) stop(i);
  for (auto& r : readers) {
    delete r;
    r = nullptr;
  }
  enabled = 0;
}

int AmbientMusicPlayer::play(int32_t id, int32_t i, int32_t m) {
  if (i < 0 || i >= TRACKS) return 0;
  Sound3dSource* s = source(i);
  const char* path = music_track_path(id);
  if (!enabled || !path || !s) return 0;
  stop(i);
  if (!readers[i]) readers[i] = new VideoReader();
  readers[i]->open(path, s);
  readers[i]->set_looping(m == MUSIC_LOOP);
  if (readers[i]->has_sound_source()) {
    s->set_position(0, 0, 0);
    s->set_relative(1);
  }
  track_ids[i] = id;
  modes[i] = m;
  start_times[i] = frame_clock.real_ms;
  fade_remaining[i] = FADE_MS;
  set_volume(volume);
  return readers[i]->has_audio() ? 1 : 0;
}

int AmbientMusicPlayer::stop(int32_t i) {
  if (!enabled || i < 0 || i >= TRACKS) return -1;
  if (readers[i]) readers[i]->close();
  track_ids[i] = 0;
  return 1;
}

// This is more than a query: for a track that does not loop it also hands the reader its elapsed
// time, which is why update() calls it and drops the answer. An id of 0 matches whichever track is
// there.
bool AmbientMusicPlayer::is_playing(int32_t id, int32_t i) {
  if (i < 0 || i >= TRACKS) return false;
  if (!enabled || !track_ids[i] || !readers[i] || (id != 0 && id != track_ids[i])) return false;
  if (modes[i] == MUSIC_LOOP) return true;
  if (modes[i] == MUSIC_FADE && fade_remaining[i] <= 0) return false;
  const int status = readers[i]->update(frame_clock.real_ms - start_times[i]);
  if (status == VideoReader::ENDED || status == VideoReader::ENDED_WITH_PICTURE) return false;
  return !(modes[i] == MUSIC_ONCE && status == VideoReader::NOT_OPEN);
}

void AmbientMusicPlayer::set_volume(int32_t v) {
  if (!enabled) return;
  volume = v;
  for (int i = 0; i < TRACKS; ++i)
    if (Sound3dSource* s = source(i)) s->set_gain(static_cast<float>(v) * 0.01f);
}

void AmbientMusicPlayer::set_mode(int32_t m, int32_t i) {
  if (i < 0 || i >= TRACKS) return;
  // The countdown starts only on the change into fade mode, so repeated calls do not prolong a
  // fade.
  if (m == MUSIC_FADE && modes[i] != MUSIC_FADE) fade_remaining[i] = FADE_MS;
  modes[i] = m;
  if (readers[i]) readers[i]->set_looping(m == MUSIC_LOOP);
}

void AmbientMusicPlayer::update() {
  if (!enabled) return;
  const uint32_t now = frame_clock.real_ms;
  for (int i = 0; i < TRACKS; ++i) {
    if (modes[i] == MUSIC_LOOP) {
      if (track_ids[i] && readers[i] && readers[i]->is_open) {
        const int status = readers[i]->update(now - start_times[i]);
        if (status == VideoReader::ENDED || status == VideoReader::ENDED_WITH_PICTURE) {
          readers[i]->seek(0);
          start_times[i] = now;
        }
      }
    } else if (modes[i] == MUSIC_FADE) {
      if (is_playing(0, i)) {
        // With volume 80 and 2500 of 5000 ms left, the gain is 0.8 * 0.5 = 0.4.
        if (Sound3dSource* s = source(i))
          s->set_gain(static_cast<float>(volume) * 0.01f * static_cast<float>(fade_remaining[i]) /
                      static_cast<float>(FADE_MS));
        // A second update at the same clock value must not count the frame's time twice.
        if (now != last_update) {
          fade_remaining[i] -= static_cast<int32_t>(frame_clock.elapsed_ms);
          if (fade_remaining[i] < 0) fade_remaining[i] = 0;
        }
      }
    } else {
      is_playing(0, i);
    }
  }
  last_update = now;
}
