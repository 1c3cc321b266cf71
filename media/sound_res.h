// The sound table (global `sound_res`): the rows of the table "SOUND" of the open game set, sorted
// by name without regard to case and numbered from 1 (the sound ids 1 to 16384).
#pragma once

#include <cstdint>

#include "media/sound_info.h"

class SoundRes {
 public:
  static constexpr int RECORD_WIDTH = 155;  // characters of a record the columns fill
  static constexpr int32_t NO_SOUND = -99;
  static constexpr int32_t VOICE_BASE = 16384;  // dialog voice n has sound id VOICE_BASE + n

  ~SoundRes();

  void init();
  void deinit();

  // Entry `id` (1 .. count; not checked).
  SoundInfo* operator[](int16_t id) const { return &entries[id - 1]; }
  int16_t search(const char* name, int16_t low, int16_t high) const;
  SoundInfo* find(const char* name) const;
  int16_t find_index(const char* name) const;
  static bool is_ts_name(const char* name);
  static bool is_no_sound(int32_t id) { return id == NO_SOUND; }

  // Byte by byte with letters folded to lower case: <0, 0, >0.
  static int compare_names(const char* a, const char* b);

  SoundInfo* entries = nullptr;
  int16_t count = 0;
};

extern SoundRes sound_res;
