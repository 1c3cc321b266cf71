// What the media layer imports from the layers above it (global `media_imports`): the options'
// sound settings, the application state, the music table, the movie textures of the engine and the
// morphs a speech script moves. The top layer connects every slot at start-up; an unset slot is a
// fatal error naming it.
#pragma once

#include <cstdint>

#include "foundation/import.h"
#include "platform/d3d_types.h"

class Actor;
class Morph;
class SoundInfo;
class Texture2D;

// The sound fields of the options record.
struct SoundSettings {
  int32_t music_volume = 77;
  int32_t ambient_volume = 39;
  int32_t effect_volume = 100;
  uint8_t sound_effects = 1;  // the sound-effect mixer's switch
  uint8_t sound_3d = 1;       // 3D attenuation
};

// A sound trigger as the sound manager plays it.
struct SoundTriggerInfo {
  int16_t sound_id = 0;
  D3DVECTOR position = {};
  float radius = 0;     // 0: no limit
  uint32_t expiry = 0;  // game ms, 0: none
};

struct MediaImports {
  Import<SoundSettings()> sound_settings{"media.sound_settings"};
  // The application state's number (12: scenario loading).
  Import<int()> app_state{"media.app_state"};
  // The music table: its record count, and the file name of record n (1-based) or null.
  Import<int32_t()> music_count{"media.music_count"};
  Import<const char*(int32_t)> music_file{"media.music_file"};

  // The movie textures: the device's texture capabilities (power-of-two and square-only bits), a
  // managed R5G6B5 texture of one level (null without a device), its level 0 locked over
  // (0, 0, width, height) with its pitch (null on failure), and their unlock and release.
  Import<uint32_t()> texture_caps{"media.texture_caps"};
  Import<Texture2D*(int32_t, int32_t)> create_texture{"media.create_texture"};
  Import<uint8_t*(Texture2D*, int32_t, int32_t, int32_t*)> lock_texture{"media.lock_texture"};
  Import<void(Texture2D*)> unlock_texture{"media.unlock_texture"};
  Import<void(Texture2D*)> release_texture{"media.release_texture"};

  // The morphs a speech script moves: the actor's morph of that name (or null), its target count,
  // the 1-based number of a named target (0 when there is none), its weights set at once, and a
  // blend to weights from `start` over `duration` ms.
  Import<Morph*(Actor*, const char*)> find_morph{"media.find_morph"};
  Import<int32_t(Morph*)> morph_target_count{"media.morph_target_count"};
  Import<int32_t(Morph*, const char*)> find_morph_target{"media.find_morph_target"};
  Import<void(Morph*, const float*)> set_morph_weights{"media.set_morph_weights"};
  Import<void(Morph*, const float*, uint32_t, int32_t)> blend_morph_weights{"media.blend_morph_weights"};

  // The dialog voice of a sound id above 16384, or null.
  Import<SoundInfo*(int32_t)> dialog_voice{"media.dialog_voice"};

  template <class F>
  void each(F&& f) {
    f(sound_settings), f(app_state), f(music_count), f(music_file), f(texture_caps), f(create_texture),
        f(lock_texture), f(unlock_texture), f(release_texture), f(find_morph), f(morph_target_count),
        f(find_morph_target), f(set_morph_weights), f(blend_morph_weights), f(dialog_voice);
  }
};

extern MediaImports media_imports;
