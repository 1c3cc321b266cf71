// The experience level table, the game-set table "LEVEL" (global `level_res`): per level the
// experience needed to rise from it and the attribute and combo points the rise grants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct LevelRow {
  int8_t level = 0;
  int32_t experience = 0;
  uint8_t attribute_points = 0;
  uint8_t combo_points = 0;
};

class LevelRes {
 public:
  // Frees any loaded rows, then reads the table.
  void init();
  void deinit();
  // The first row of that level, null when none.
  const LevelRow* find(int level) const;
  int count() const { return static_cast<int>(rows_.size()); }
  // Row n (1-based, no check), in table order.
  const LevelRow& operator[](int n) const { return rows_[static_cast<size_t>(n - 1)]; }
  uint8_t loaded = 0;

 private:
  std::vector<LevelRow> rows_;
};

extern LevelRes level_res;
