// The nation table, the game-set table "NATION" (global `nation_res`): the nations every scenario
// creates, named by code; each has a race of `race_res`, which must be loaded first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct NationRecord {
  char code[9] = {};
  int16_t recno = 0;
  char name[65] = {};
  int16_t race = 0;  // race_res record number
};

class NationRes {
 public:
  // Every nation keeps one relation entry per nation, and the market one price row per nation.
  static constexpr int MAX_NATIONS = 20;
  // Frees any loaded records, then loads. An unknown race code, or more than MAX_NATIONS rows, is
  // fatal, naming the table.
  void init();
  void deinit();
  // 1-based number of the first nation with that code (case ignored), 0 when none.
  int find(const char* code) const;
  // Record n (1-based, no check).
  const NationRecord& operator[](int n) const { return records_[static_cast<size_t>(n - 1)]; }
  int count() const { return static_cast<int>(records_.size()); }
  uint8_t loaded = 0;

 private:
  std::vector<NationRecord> records_;
};

extern NationRes nation_res;
