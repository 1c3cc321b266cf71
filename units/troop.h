// The troop a leading unit owns: its members in order of joining, their count per rank, and the
// block formation the members keep behind the leader.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/math3d.h"

class Troop {
 public:
  static constexpr int MAX_MEMBERS = 20;
  static constexpr int RANKS = 6;
  static constexpr float SPACING = 100.0f;

  // Appends a unit that is not yet a member; the formation is recomputed.
  void add_member(int32_t recno);
  // Takes a member out, the later ones moving up; a unit that is not a member changes nothing.
  void remove_member(int32_t recno);
  int32_t member_count() const { return int32_t(members.size()); }
  bool has_member(int32_t recno) const;

  // Mode 0 the per-frame check (moves the formation once the leader has left its origin), mode 1
  // recomputes the slots at once around the origin as it is.
  void update_formation(int mode);

  // Columns of the block formation for n members, and its width.
  static int32_t columns(int32_t n);
  static float width(int32_t n) { return float(columns(n) - 1) * SPACING; }

  int16_t leader = 0;
  std::vector<int32_t> members;
  int16_t rank_counts[RANKS] = {};
  uint8_t formation_kind = 0;  // 1 block formation, 0 none
  D3DVECTOR origin{};
  float direction = 0.0f;
  D3DVECTOR taken_origin{};
  float taken_direction = 0.0f;

 private:
  void assign_slots(const D3DVECTOR& movement);
};
