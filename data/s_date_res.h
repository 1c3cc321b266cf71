// The date table, the game-set table "SDATE" (global `s_date_res`): named dates, loaded and kept;
// no rule of the game reads them yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SDateRecord {
  char name[33] = {};
  int32_t year = 0, month = 0, day = 0, extra = 0;  // extra: the one-digit last column
  int16_t recno = 0;
};

class SDateRes {
 public:
  // Loads unless already loaded.
  void init();
  void deinit();
  // Record n (1-based, no check).
  const SDateRecord& operator[](int n) const { return records_[static_cast<size_t>(n - 1)]; }
  int count() const { return static_cast<int>(records_.size()); }
  uint8_t loaded = 0;

 private:
  std::vector<SDateRecord> records_;
};

extern SDateRes s_date_res;
