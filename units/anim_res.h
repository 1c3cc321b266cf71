// The animation table of the unit actions (global `animation_res`): one group per row of the
// game-set table "ANIMATE", holding its row number, its name and the name of the table of its
// records. Models and unit types name their group by its row. The groups' records, the animation
// packs and their loading are not built yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AnimGroup {
  int16_t index = 0;  // 1-based row in "ANIMATE"
  char name[33] = {};
  char table[9] = {};

  // Reference-counted loading of everything the group's records name. Each answers the new
  // reference count, except load_step (1 when the load is done) and is_ready.
  int32_t acquire();
  int32_t request();
  int32_t load_step();
  bool is_ready() const;
  int32_t release();
};

class AnimRes {
 public:
  // Reads "ANIMATE" of the open game set; a missing table is fatal.
  void init();
  void deinit();
  // The row of the group of that name, case ignored; 0 when none.
  int32_t find_pack_entry(const char* name) const;
  // Group n, null outside 1..count.
  const AnimGroup* group(int32_t n) const {
    return n >= 1 && n <= group_count() ? &groups_[static_cast<size_t>(n - 1)] : nullptr;
  }
  AnimGroup* group(int32_t n) {
    return n >= 1 && n <= group_count() ? &groups_[static_cast<size_t>(n - 1)] : nullptr;
  }
  int32_t group_count() const { return static_cast<int32_t>(groups_.size()); }
  uint8_t loaded = 0;

 private:
  std::vector<AnimGroup> groups_;
};

extern AnimRes animation_res;
