// The music table (global `music_res`): the tracks of the game-set table "MUSIC", by 1-based record
// number; the players stream each track's file from "MUSIC\".
#pragma once

#include <cstdint>
#include <vector>

struct MusicRecord {
  int16_t record = 0;
  char name[17] = {};
  char file[65] = {};
  float start = 0, end = 0;  // time of day range
  int16_t level_min = 0, level_max = 0;
  int32_t sub_kind = 0;  // M 1, A 2, N 3, R 4, S 5, C 6, I 7, B 8, W 9
  int32_t kind = 0;      // N 1, B 2, M 3, E 4, S 5, G 6, W 7, C 8, "1" 9, "0" 10
};

class MusicRes {
 public:
  static constexpr int32_t KIND_MENU = 3;

  void init();
  void deinit();
  int32_t count() const { return static_cast<int32_t>(records.size()); }
  // Record n (1 .. count), null outside.
  const MusicRecord* operator[](int32_t n) const;
  // The first record of a kind, 0 when none.
  int32_t first_of_kind(int32_t kind) const;
  // A random record of the kind (with the sub-kind unless 0, in the level range unless level is 0;
  // side sounds, kind 5, need a sub-kind and ignore the level); 0 when none matches.
  int32_t pick_random(int32_t kind, int32_t sub_kind, int32_t level) const;
  // The first record of the kind whose time range holds the time (a range whose start is not below
  // its end runs across midnight); 0 when none.
  int32_t find_for_time(int32_t kind, float time) const;

  std::vector<MusicRecord> records;
};

extern MusicRes music_res;
