// Plane geometry shared by the walk-area code, the movers, the items and the camera. Walk-area
// coordinates reach well over 100,000 units, so every product of two coordinate differences is
// taken in 64 bits (and products of two such products in 128).
#pragma once

#include <cstdint>

// The integer 2D vector of the walk-area code.
struct IntPair {
  int32_t x = 0, y = 0;

  IntPair operator+(const IntPair& o) const { return {x + o.x, y + o.y}; }
  IntPair operator-(const IntPair& o) const { return {x - o.x, y - o.y}; }
  // Each product truncated toward zero.
  IntPair scaled(float f) const { return {int32_t(float(x) * f), int32_t(float(y) * f)}; }
  int64_t dot(const IntPair& o) const { return int64_t(x) * o.x + int64_t(y) * o.y; }
  int64_t cross(const IntPair& o) const { return int64_t(x) * o.y - int64_t(y) * o.x; }
  int64_t length_sq() const { return dot(*this); }
  bool within(const IntPair& p, int64_t r) const { return r * r >= (p - *this).length_sq(); }
};

struct FloatPoint {
  float x = 0, y = 0, z = 0;
};

// The crossing of p1->p2 and p3->p4 (z ignored): d, t and s with the crossing at t/d along p1->p2
// and at s/d along p3->p4; all three are negated when d < 0, so d >= 0. Answers d != 0.
bool segments_intersect(const FloatPoint& p1, const FloatPoint& p2, const FloatPoint& p3,
                        const FloatPoint& p4, float* d, float* t, float* s);
// The same on integers.
struct SegmentCross {
  int64_t d = 0, t = 0, s = 0;
};
SegmentCross segment_cross_int(const IntPair& p1, const IntPair& p2, const IntPair& p3, const IntPair& p4);

// Orders two non-negative-denominator ratios a/b and c/d exactly: -1, 0 or 1.
int ratio_compare(int64_t a, int64_t b, int64_t c, int64_t d);

// Squared distance from P to the segment A-B.
float point_segment_distance_sq(float ax, float ay, float bx, float by, float px, float py);
// The same on integers (truncated), with a 64-bit product.
int64_t segment_distance_sq_int(const IntPair& p, const IntPair& a, const IntPair& b);
// Squared distance from a point to an integer rectangle; 0 inside.
float box_distance_sq(float x, float y, const int32_t min[2], const int32_t max[2]);

// Whether the segment S0-S1 passes through the inside of the counter-clockwise triangle T0 T1 T2;
// touching the triangle's boundary (running along one of its edges, say) is no crossing.
bool triangle_crosses_segment(const IntPair& s0, const IntPair& s1, const IntPair& t0, const IntPair& t1,
                              const IntPair& t2);
