/*
 * Computes crossings and squared distances in the plane, in floating point or in wide integers. A
 * crossing is given as numerators over one shared, non-negative denominator instead of as
 * quotients, so that integer crossings can be ordered without rounding. The triangle test builds
 * on this, clipping a segment edge by edge and comparing the resulting fractions. The functions
 * keep no state.
 */
#include "physics/path_geometry.h"

#include <algorithm>

// The lines are crossed, not the segments: a caller must itself check that t and s lie in 0..d.
// For (0,0)->(4,0) and (1,-1)->(1,1) the raw values -8, -2, -4 become d 8, t 2, s 4, a quarter
// along the first and halfway along the second.
bool segments_intersect(const FloatPoint& p1, const FloatPoint& p2, const FloatPoint& p3,
                        const FloatPoint& p4, float* d, float* t, float* s) {
  float dd = (p2.y - p1.y) * (p4.x - p3.x) - (p2.x - p1.x) * (p4.y - p3.y);
  float tt = (p4.x - p3.x) * (p3.y - p1.y) - (p4.y - p3.y) * (p3.x - p1.x);
  float ss = (p2.x - p1.x) * (p3.y - p1.y) - (p2.y - p1.y) * (p3.x - p1.x);
  if (dd < 0) {
    dd = -dd;
    tt = -tt;
    ss = -ss;
  }
  *d = dd;
  *t = tt;
  *s = ss;
  return dd != 0;
}

SegmentCross segment_cross_int(const IntPair& p1, const IntPair& p2, const IntPair& p3, const IntPair& p4) {
  // Widened before subtracting, since the difference of two 32-bit coordinates may not fit in 32
  // bits.
  const int64_t ax = int64_t(p2.x) - p1.x, ay = int64_t(p2.y) - p1.y;
  const int64_t bx = int64_t(p4.x) - p3.x, by = int64_t(p4.y) - p3.y;
  const int64_t cx = int64_t(p3.x) - p1.x, cy = int64_t(p3.y) - p1.y;
  SegmentCross r{ay * bx - ax * by, bx * cy - by * cx, ax * cy - ay * cx};
  if (r.d < 0) {
    r.d = -r.d;
    r.t = -r.t;
    r.s = -r.s;
  }
  return r;
}

// Cross-multiplying keeps the order only because b and d are not negative: 1/3 against 2/5
// compares 5 with 6 and gives -1.
int ratio_compare(int64_t a, int64_t b, int64_t c, int64_t d) {
  // Both numerator products can pass 2^63 (each factor is a product of coordinate differences).
  const __int128 l = __int128(a) * d, r = __int128(c) * b;
  return l < r ? -1 : l > r ? 1 : 0;
}

float point_segment_distance_sq(float ax, float ay, float bx, float by, float px, float py) {
  const double ux = double(bx) - ax, uy = double(by) - ay;
  const double wx = double(px) - ax, wy = double(py) - ay;
  const double h = ux * wx + uy * wy, len = ux * ux + uy * uy;
  // h / len is how far along A-B the foot of the perpendicular falls. For A (0,0), B (10,0), P
  // (3,4), h is 30 of 100, c is -40 and the result 16. When A equals B, len is 0 and the end
  // distances below answer instead.
  if (h >= 0 && h <= len && len > 0) {
    const double c = uy * wx - ux * wy;
    return float(c * c / len);
  }
  const double da = wx * wx + wy * wy;
  const double ex = double(px) - bx, ey = double(py) - by;
  return float(std::min(da, ex * ex + ey * ey));
}

int64_t segment_distance_sq_int(const IntPair& p, const IntPair& a, const IntPair& b) {
  const int64_t ux = int64_t(b.x) - a.x, uy = int64_t(b.y) - a.y;
  const int64_t wx = int64_t(p.x) - a.x, wy = int64_t(p.y) - a.y;
  const int64_t h = wx * ux + wy * uy, len = ux * ux + uy * uy;
  // Also catches A equal to B, where h is 0, so the division at the end never meets a zero len.
  if (h <= 0) return wx * wx + wy * wy;
  if (h >= len) {
    const int64_t ex = int64_t(p.x) - b.x, ey = int64_t(p.y) - b.y;
    return ex * ex + ey * ey;
  }
  const __int128 c = __int128(wx) * uy - __int128(wy) * ux;
  // Truncation can give 0 for a point slightly off the segment: P (1,1) against (0,0)-(3,1) is 4 /
  // 10.
  return int64_t(c * c / len);
}

float box_distance_sq(float x, float y, const int32_t min[2], const int32_t max[2]) {
  // An axis on which the point is within range adds nothing; 3 beyond one side and 4 beyond
  // another gives 25.
  float dx = 0, dy = 0;
  if (x < float(min[0])) dx = float(min[0]) - x;
  if (x > float(max[0])) dx = x - float(max[0]);
  if (y < float(min[1])) dy = float(min[1]) - y;
  if (y > float(max[1])) dy = y - float(max[1]);
  return dx * dx + dy * dy;
}

bool triangle_crosses_segment(const IntPair& s0, const IntPair& s1, const IntPair& t0, const IntPair& t1,
                              const IntPair& t2) {
  const int32_t lo_x = std::min(s0.x, s1.x), hi_x = std::max(s0.x, s1.x);
  const int32_t lo_y = std::min(s0.y, s1.y), hi_y = std::max(s0.y, s1.y);
  if (t0.x < lo_x && t1.x < lo_x && t2.x < lo_x) return false;
  if (t0.x > hi_x && t1.x > hi_x && t2.x > hi_x) return false;
  if (t0.y < lo_y && t1.y < lo_y && t2.y < lo_y) return false;
  if (t0.y > hi_y && t1.y > hi_y && t2.y > hi_y) return false;
  // The part of the segment inside the triangle, as fractions entry..exit of S0->S1.
  int64_t entry_n = 0, entry_d = 1, exit_n = 1, exit_d = 1;
  const IntPair* corners[3] = {&t0, &t1, &t2};
  for (int i = 0; i < 3; ++i) {
    const IntPair& p = *corners[i];
    const IntPair& q = *corners[(i + 1) % 3];
    const IntPair edge = q - p;
    // Positive means left of the edge, which is inside for a counter-clockwise triangle. The point
    // differences are taken in 32 bits, so they must fit there.
    const int64_t u = edge.cross(s0 - q), w = edge.cross(s1 - q);
    if (u < 1 && w < 1) return false;
    // Going from outside to inside can only raise the entry, and the opposite case can only lower
    // the exit. For triangle (0,0) (4,0) (0,4) and segment (-1,1)->(7,1), the entry becomes 4/32
    // and the exit 16/32.
    if (u < 0 && w > 0) {
      const SegmentCross c = segment_cross_int(s0, s1, p, q);
      if (c.d != 0 && ratio_compare(c.t, c.d, entry_n, entry_d) > 0) {
        entry_n = c.t;
        entry_d = c.d;
      }
    } else if (w < 0 && u > 0) {
      const SegmentCross c = segment_cross_int(s0, s1, p, q);
      if (c.d != 0 && ratio_compare(c.t, c.d, exit_n, exit_d) < 0) {
        exit_n = c.t;
        exit_d = c.d;
      }
    }
  }
  // The strict comparison rejects a segment that meets the triangle in a single point, such as a
  // corner.
  return ratio_compare(entry_n, entry_d, exit_n, exit_d) < 0;
}
