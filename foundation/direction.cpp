/*
 * Sorts a step into sectors by comparing multiples of its components; 64-bit differences keep
 * distant coordinates from overflowing.
 */
#include "foundation/direction.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

int direction8(int x1, int y1, int x2, int y2) {
  const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  const int64_t e = std::abs(dx), f = std::abs(dy), m = std::max(e, f);
  if (dx == 0) return dy > 0 ? 4 : 0;
  // The step (1, 2) still counts as vertical: 2 * 1 <= 2 gives 4, while (2, 3) goes on to the
  // diagonals.
  if (2 * e <= m) return dy > 0 ? 4 : 0;
  if (2 * f <= m) return dx > 0 ? 2 : 6;
  if (dx > 0) return dy > 0 ? 3 : 1;
  return dy > 0 ? 5 : 7;
}

int direction16(int x1, int y1, int x2, int y2) {
  const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  const int64_t e = std::abs(dx), f = std::abs(dy);
  if (2 * f >= 3 * e) {
    if (dy <= 0) {
      // For (1, -5), 5 * 1 >= 5 gives 8; (0, -5) passes both tests and gives 0.
      if (5 * dx >= f) return 8;
      if (5 * dx <= dy) return 15;
      return 0;
    }
    if (5 * dx >= dy) return 11;
    if (-5 * dx >= dy) return 12;
    return 4;
  }
  if (2 * e >= 3 * f) {
    if (dx <= 0) {
      if (5 * dy >= e) return 13;
      if (5 * dy <= dx) return 14;
      return 6;
    }
    if (5 * dy >= dx) return 10;
    if (-5 * dy >= dx) return 9;
    return 2;
  }
  if (dx > 0) return dy > 0 ? 3 : 1;
  return dy > 0 ? 5 : 7;
}
