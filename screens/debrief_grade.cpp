/*
 * Turns the facts of a won scenario into points and the name of a grade picture. score looks up
 * the scenario's targets, adds four measures and multiplies the sum by 25; bitmap then ranks the
 * points. The functions keep no state between calls.
 */
#include "screens/debrief_grade.h"

namespace debrief_grade {

namespace {

constexpr DebriefTargets TARGETS[LAST_SCENARIO] = {
    {1620000, 1800000, 80, 95, 3, 5},     {2700000, 3000000, 50, 70, 7, 9},
    {3240000, 3600000, 40, 60, 11, 13},   {8100000, 9000000, 30, 50, 16, 18},
    {8100000, 9000000, 12, 19, 20, 22},   {11340000, 12600000, 14, 22, 24, 26},
    {11340000, 12600000, 25, 40, 27, 29}, {8100000, 9000000, 25, 40, 29, 30},
};

// The base of every measure: a value at its low target earns this much.
constexpr double BASE = THRESHOLDS[1] / 100.0;

// Above high 1; up to low BASE x v / low; between, the rest in proportion. A zero span counts as
// reaching the high target.
double ranged(double v, double low, double high) {
  // With targets 80 and 95, a value of 40 gives 0.45, 80 gives 0.9 and 87.5 gives 0.95.
  if (v > high) return 1.0;
  if (v <= low) return low > 0 ? BASE * v / low : 1.0;
  return high > low ? BASE + (1.0 - BASE) * (v - low) / (high - low) : 1.0;
}

}  // namespace

const DebriefTargets* targets(int32_t scenario) {
  if (scenario < FIRST_SCENARIO || scenario > LAST_SCENARIO) return nullptr;
  return &TARGETS[scenario - 1];
}

double time_measure(const DebriefTargets& t, uint32_t play_ms) {
  // Doubles keep the subtractions below from wrapping as unsigned numbers would. With targets of
  // 27 and 30 minutes, 28.5 minutes give 0.95, 45 give 0.45, and from 60 on the result is 0.
  const double ms = play_ms, fast = t.fast_ms, slow = t.slow_ms;
  if (ms < fast) return 1.0;
  if (ms < slow) return slow > fast ? BASE + (1.0 - BASE) * (slow - ms) / (slow - fast) : 1.0;
  if (slow <= 0) return 1.0;
  const double m = BASE * (2.0 - ms / slow);
  return m < 0 ? 0.0 : m;
}

double share_measure(const DebriefTargets& t, int32_t kills, int32_t enemies) {
  const double share = enemies > 0 ? double(kills) * 100.0 / double(enemies) : 0.0;
  return ranged(share, t.share_low, t.share_high);
}

double objectives_measure(int32_t done, int32_t total) {
  if (done == total || total <= 0) return 1.0;
  // Half is granted even with nothing done; 1 of 2 gives 0.75.
  return 0.5 + 0.5 * double(done) / double(total);
}

double level_measure(const DebriefTargets& t, double level) {
  return ranged(level, t.level_low, t.level_high);
}

double fractional_level(int32_t level, int32_t experience, int32_t low_experience, int32_t high_experience) {
  if (high_experience == low_experience) return level;
  return level + double(experience - low_experience) / double(high_experience - low_experience);
}

double score(const DebriefFacts& f) {
  const DebriefTargets* t = targets(f.scenario);
  if (!t) return -1.0;
  return 25.0 * (time_measure(*t, f.play_ms) + share_measure(*t, f.kills, f.enemies) +
                 objectives_measure(f.objectives_done, f.objectives) + level_measure(*t, f.level));
}

const char* bitmap(double s) {
  static const char* const NAMES[] = {"grade_ap", "grade_a", "grade_b", "grade_c", "grade_d"};
  // The comparison is strict: exactly 95 is grade_a and exactly 60 is grade_f. The -1 of score
  // would also come out as grade_f, so a caller has to test for it first.
  for (int i = 0; i < 5; ++i)
    if (s > THRESHOLDS[i]) return NAMES[i];
  return "grade_f";
}

}  // namespace debrief_grade
