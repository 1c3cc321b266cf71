// The sound manager (global `sound_man`): twelve effect channels and four stream sources. Sounds
// are named by key or sound id and play at the listener or at a world position; the answer is the
// channel number 1..12, or 0 when nothing was started.
#pragma once

#include <cstdint>

#include "media/media_imports.h"
#include "media/sound_channel.h"
#include "platform/d3d_types.h"

class SoundInfo;
class Sound3dSource;

class SoundMan {
 public:
  static constexpr int CHANNELS = 12;
  static constexpr int STREAMS = 4;
  static constexpr int LOADING_STATE = 12;

  ~SoundMan();

  void init();
  void deinit();

  int16_t play_sound(const char* key);
  int16_t play_interface_sound(const char* key);
  int16_t play_sound_at(const char* key, D3DVECTOR position);
  int16_t play_sound_id_at(int32_t sound_id, D3DVECTOR position);
  int16_t play_sound_id(int32_t sound_id);
  // The sound of trigger record `trigger` (1-based), as its owner looked it up; the channel is
  // tagged with the record. True when settled: played, already playing there, or out of reach;
  // false when the sound does not exist or no listener is placed.
  bool play_trigger_sound(int16_t trigger, const SoundTriggerInfo& info);

  void stop_sound(int32_t sound_id);
  void pause_sound(int32_t sound_id);
  void resume_sound(int32_t sound_id);
  bool is_sound_playing(const char* key) const;
  bool is_sound_id_playing(int32_t sound_id) const;
  bool is_playing_at(D3DVECTOR position) const;

  // Sets the effect volume (0..100); every effect channel plays at volume x its sound's gain,
  // interface sounds keep their level.
  void set_volume(int32_t volume);
  SoundChannel* channel(int16_t n) { return n >= 1 && n <= CHANNELS ? &channels[n - 1] : nullptr; }
  // Stream source n (1..4): 1 the music, 2..4 the ambience tracks 0..2.
  Sound3dSource* stream(int n) const { return n >= 1 && n <= STREAMS ? streams[n - 1] : nullptr; }
  // Releases the channels of one-shot sounds that have ended.
  void reap_channels();
  int16_t find_free_channel() const;

  int32_t volume = 0;
  Sound3dSource* streams[STREAMS] = {};
  SoundChannel channels[CHANNELS];

 private:
  SoundInfo* entry_of(int32_t sound_id) const;
  // Starts `info` on a free channel at `position` (null: the listener's position).
  int16_t start(SoundInfo* info, const D3DVECTOR* position, int32_t play_volume, bool interface_sound);
};

extern SoundMan sound_man;
