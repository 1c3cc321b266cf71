// What the sound services read of the higher subsystems: the options record's sound settings, the
// application state and clocks, sound triggers, dialog voices and music tracks. The application
// sets the hooks at start-up; an unset hook answers the defaults noted beside it.
#pragma once

#include <cstdint>

#include "platform/d3d_types.h"

class SoundInfo;

// The sound fields of the options record.
struct SoundSettings {
  int32_t music_volume = 77;
  int32_t ambient_volume = 39;
  int32_t effect_volume = 100;
  uint8_t sound_effects = 1;  // the sound-effect mixer's switch
  uint8_t sound_3d = 1;       // 3D attenuation
};

// What the sound manager reads of a sound trigger.
struct SoundTriggerInfo {
  int16_t sound_id = 0;
  D3DVECTOR position = {};
  float radius = 0;     // 0: no limit
  uint32_t expiry = 0;  // game ms, 0: none
};

struct SoundHooks {
  SoundSettings (*settings)() = nullptr;  // the defaults above
  int (*app_state)() = nullptr;           // 0
  uint32_t (*frame_clock)() = nullptr;    // Misc::now_ms
  uint32_t (*frame_elapsed)() = nullptr;  // 0
  uint32_t (*game_clock)() = nullptr;     // Misc::now_ms
  // Trigger record n (1-based); false when there is none.
  bool (*trigger)(int16_t n, SoundTriggerInfo* out) = nullptr;
  // Dialog voice entry of sound id (16385 and up), or null.
  SoundInfo* (*dialog_voice)(int32_t sound_id) = nullptr;
  // The music table: its record count, and the file name of record n (1-based) or null.
  int32_t (*music_count)() = nullptr;                   // 0
  const char* (*music_file)(int32_t record) = nullptr;  // null
};

extern SoundHooks sound_hooks;

SoundSettings sound_settings();
int sound_app_state();
uint32_t sound_frame_clock();
uint32_t sound_frame_elapsed();
uint32_t sound_game_clock();
