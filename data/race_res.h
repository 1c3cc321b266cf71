// The race table, the game-set table "RACE" (global `race_res`): code, name and a second text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RaceRecord {
  uint8_t recno = 0;
  char code[9] = {};
  char name[21] = {};
  char second[21] = {};  // kept as read; nothing reads it
};

class RaceRes {
 public:
  // Loads unless already loaded.
  void init();
  void deinit();
  // 1-based number of the first race with that code (case ignored), 0 when none.
  int find(const char* code) const;
  // Record n (1-based, no check).
  const RaceRecord& operator[](int n) const { return records_[static_cast<size_t>(n - 1)]; }
  int count() const { return static_cast<int>(records_.size()); }
  uint8_t loaded = 0;

 private:
  std::vector<RaceRecord> records_;
};

extern RaceRes race_res;
