// The music table (global `music_res`): the tracks of the game-set table "MUSIC", by 1-based record
// number; the players stream each track's file from "MUSIC\".
#pragma once

#include <cstdint>
#include <vector>

struct MusicRecord {
  int16_t record = 0;
  char name[17] = {};
  char file[65] = {};
  int32_t kind = 0;  // N 1, B 2, M 3, E 4, S 5, G 6, W 7, C 8, "1" 9, "0" 10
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

  std::vector<MusicRecord> records;
};

extern MusicRes music_res;
