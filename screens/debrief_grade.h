// The debrief's letter grade: four measures of a won scenario, each 0 to 1 and worth 25 points,
// judged against the scenario's targets; the points give a grade from A+ to F.
#pragma once

#include <cstdint>

struct DebriefTargets {
  uint32_t fast_ms, slow_ms;
  int32_t share_low, share_high;  // per cent of the enemy killed by the hero
  int32_t level_low, level_high;
};

struct DebriefFacts {
  int32_t scenario = 0;
  uint32_t play_ms = 0;
  int32_t kills = 0;
  int32_t enemies = 0;                          // units of the nations hostile to the hero's
  int32_t objectives = 0, objectives_done = 0;  // type-2 objectives
  double level = 0.0;                           // the level with the share of the way to the next
};

namespace debrief_grade {

inline constexpr int FIRST_SCENARIO = 1, LAST_SCENARIO = 8;
inline constexpr double THRESHOLDS[5] = {95, 90, 80, 70, 60};
// The targets of scenarios 1 to 8; null for any other number.
const DebriefTargets* targets(int32_t scenario);

double time_measure(const DebriefTargets& t, uint32_t play_ms);
// `enemies` 0 gives a share of 0.
double share_measure(const DebriefTargets& t, int32_t kills, int32_t enemies);
double objectives_measure(int32_t done, int32_t total);
double level_measure(const DebriefTargets& t, double level);
// The level and the share of the way to the next from the experience and the level table's needs
// of the level below (0 for level 1) and of the level itself; without a span the level alone.
double fractional_level(int32_t level, int32_t experience, int32_t low_experience, int32_t high_experience);
// 0 to 100; -1 outside scenarios 1 to 8 (no grade).
double score(const DebriefFacts& facts);
// "grade_ap", "grade_a", "grade_b", "grade_c", "grade_d" or "grade_f".
const char* bitmap(double score);

}  // namespace debrief_grade
