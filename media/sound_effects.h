// The sound-effect mixer (global `se`): named 2D effects played through the wave player `audio`,
// at once or by request. Requests of a frame are collected per effect (the four loudest) and the
// main loop's `mix` decides which fit into the free voices. Effects 1..m are the entries of
// "RESOURCE\A_WAVE1.RES" (loaded whole), m + 1 .. m + q those of the wave player's bank.
#pragma once

#include <cstdint>

#include "foundation/reslx.h"
#include "media/loudest_four.h"

class Audio;

class SoundEffects {
 public:
  static constexpr int ACTIVE_MAX = 32;
  static constexpr int32_t MIN_VOLUME = 10;
  static constexpr const char* BANK = "RESOURCE\\A_WAVE1.RES";

  ~SoundEffects();

  void init();
  void deinit();
  // Effect number of a wave name, 0 when disabled or unknown.
  int32_t find(const char* wave_name);
  int32_t play_now(const char* wave_name, int32_t volume, int32_t pan);
  void request(const char* wave_name, int32_t volume, int32_t pan);
  void request_index(int32_t effect, int32_t volume, int32_t pan);
  void mix();
  void clear_requests();

  int32_t last_served = 0;
  LoudestFour* slots = nullptr;
  uint8_t* played = nullptr;
  int32_t active_count = 0;
  int16_t active[ACTIVE_MAX] = {};
  int32_t initialised = 0;
  int32_t enabled = 0;
  int32_t own_count = 0, bank_count = 0, total = 0;
  Audio* player = nullptr;
  Reslx pack;
  Reslx* player_bank = nullptr;

 private:
  void build_table();
  bool switched_on() const;
  void play(LoudestFour& slot, const LoudestFour::Request& r);
};

extern SoundEffects se;
