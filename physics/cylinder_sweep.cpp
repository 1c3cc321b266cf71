#include "physics/cylinder_sweep.h"

#include <algorithm>
#include <cmath>

#include "physics/obb_sweep.h"
#include "physics/overlap_tests.h"
#include "physics/segment_casts.h"
#include "physics/swept_shapes.h"

namespace {

struct Quartic {
  double a, b, c, d, e;
  double at(double x) const { return (((a * x + b) * x + c) * x + d) * x + e; }
  double slope(double x) const { return ((4.0 * a * x + 3.0 * b) * x + 2.0 * c) * x + d; }
  // The size of the terms near x, against which a residue counts as zero.
  double scale(double x) const {
    const double m = std::max({std::fabs(a), std::fabs(b), std::fabs(c), std::fabs(d), std::fabs(e)});
    const double ax = std::max(1.0, std::fabs(x));
    return m * ax * ax * ax * ax;
  }
};

int sign(double v) {
  return v > 0.0 ? 1 : v < 0.0 ? -1 : 0;
}

// The root inside a bracket [lo, hi] whose ends have opposite signs: Newton steps kept inside the
// bracket, bisection where a step would leave it. It always lands inside the bracket.
double refine_in_bracket(const Quartic& q, double lo, double hi) {
  double plo = q.at(lo);
  double x = 0.5 * (lo + hi);
  for (int i = 0; i < 200; ++i) {
    const double px = q.at(x);
    if (px == 0.0) return x;
    if (sign(px) == sign(plo)) {
      lo = x;
      plo = px;
    } else {
      hi = x;
    }
    if (hi - lo <= 1e-15 * std::max(1.0, std::fabs(x))) break;
    const double dp = q.slope(x);
    double next = dp != 0.0 ? x - px / dp : lo - 1.0;
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    x = next;
  }
  return x;
}

double first_root(const Quartic& q, double lo, double hi);

// The derivative of the quartic, itself a polynomial of the same form.
Quartic derivative(const Quartic& q) {
  return Quartic{0.0, 4.0 * q.a, 3.0 * q.b, 2.0 * q.c, q.d};
}

double first_root(const Quartic& q, double lo, double hi) {
  if (q.a == 0.0 && q.b == 0.0) {
    if (q.c == 0.0) return q.d == 0.0 ? lo - 1.0 : -q.e / q.d;
    const double disc = q.d * q.d - 4.0 * q.c * q.e;
    if (disc < 0.0) return lo - 1.0;
    // The smaller root when it is not below lo, else the larger (whatever the sign of c).
    const double r1 = (-q.d - std::sqrt(disc)) / q.c * 0.5;
    const double r2 = (-q.d + std::sqrt(disc)) / q.c * 0.5;
    const double small = std::min(r1, r2);
    return small >= lo ? small : std::max(r1, r2);
  }
  if (hi - double(1e-6f) <= lo) return lo - 1.0;
  double x_prev = lo;
  double p_prev = q.at(lo);
  double s_prev = q.slope(lo);
  if (p_prev == 0.0) return lo;
  for (int i = 1; i <= 16; ++i) {
    const double x = lo + (hi - lo) * i / 16.0;
    const double p = q.at(x);
    const double s = q.slope(x);
    if (sign(p_prev) * sign(p) < 0) {
      // A crossing. When the slope at x_prev heads away from zero there may be three; look closer
      // for the first, and fall back on the bracket, which holds one for sure.
      const bool heading = (p_prev > 0.0) == (s_prev < 0.0);
      if (!heading) {
        const double r = first_root(q, x_prev, x);
        if (r >= x_prev && r <= x) return r;
      }
      return refine_in_bracket(q, x_prev, x);
    }
    if (p == 0.0) return x;
    if ((p_prev > 0.0 && s_prev < 0.0) || (p_prev < 0.0 && s_prev > 0.0)) {
      // A dip toward zero between two samples of one sign: the turning point decides.
      const double r = first_root(derivative(q), x_prev, x);
      if (r >= x_prev && r <= x) {
        const double pr = q.at(r);
        if (std::fabs(pr) <= 1e-12 * q.scale(r)) return r;
        if (sign(pr) != sign(p_prev)) return refine_in_bracket(q, x_prev, r);
      }
    }
    x_prev = x;
    p_prev = p;
    s_prev = s;
  }
  return lo - 1.0;
}

}  // namespace

double first_root_in_range(double a, double b, double c, double d, double e, double lo, double hi) {
  return first_root(Quartic{a, b, c, d, e}, lo, hi);
}

double polish_root(double a, double b, double c, double d, double e, double x0) {
  const Quartic q{a, b, c, d, e};
  double x = x0;
  double best = x0;
  double w = std::fabs(q.at(x0));
  for (int i = 0; i < 8; ++i) {
    const double dp = q.slope(x);
    if (dp == 0.0) break;
    x -= q.at(x) / dp;
    const double px = std::fabs(q.at(x));
    if (px < w) {
      best = x;
      w = px;
    }
  }
  return best;
}

bool sweep_sphere_ring(float& t, D3DVECTOR centre, D3DVECTOR motion, D3DVECTOR ring_centre, float ring_radius,
                       float sphere_radius) {
  const double dx = double(centre.x) - ring_centre.x;
  const double dy = double(centre.y) - ring_centre.y;
  const double dz = double(centre.z) - ring_centre.z;
  const double mx = motion.x, my = motion.y, mz = motion.z;
  const double rr = double(ring_radius) * ring_radius;
  const double r = sphere_radius;
  const double aa = mx * mx + my * my + mz * mz;
  if (aa * aa <= 0.0) {
    t = 0.0f;
    return true;
  }
  // Already within the sphere's radius of the circle: touching at the start.
  const double off = std::sqrt(dx * dx + dy * dy) - ring_radius;
  if (off * off + dz * dz <= r * r) {
    t = 0.0f;
    return true;
  }
  const double bb = 2.0 * (dx * mx + dy * my + dz * mz);
  const double k = dx * dx + dy * dy + dz * dz + rr - r * r;
  const double dm = dx * mx + dy * my;
  const double mm = mx * mx + my * my;
  const double dd = dx * dx + dy * dy;
  const double x = first_root_in_range(aa * aa, 2.0 * aa * bb, bb * bb + 2.0 * aa * k - 4.0 * rr * mm,
                                       2.0 * k * bb - 8.0 * rr * dm, k * k - 4.0 * rr * dd, 0.0, 1.0);
  if (!(x >= 0.0 && x <= 1.0)) return false;
  t = float(x);
  return true;
}

bool sweep_sphere_cylinder(float& t, Sphere sphere, D3DVECTOR motion, Cylinder cylinder) {
  const D3DVECTOR c = sphere.centre;
  const float r = sphere.radius;
  const D3DVECTOR cc = cylinder.centre;
  const float radius = cylinder.radius;
  if (r == 0.0f || radius == 0.0f || cylinder.height == 0.0f) return false;
  const float half = cylinder.height / 2.0f;
  const float bottom = cc.z - half;
  const float top = cc.z + half;

  // Touching where it stands: the distance from the centre to the solid cylinder is at most r.
  const float dx = c.x - cc.x;
  const float dy = c.y - cc.y;
  const float dh = std::fmax(0.0f, std::sqrt(dx * dx + dy * dy) - radius);
  const float dv = std::fmax(0.0f, std::fabs(c.z - cc.z) - half);
  if (dh * dh + dv * dv <= r * r) {
    t = 0.0f;
    return true;
  }
  if (motion.x == 0.0f && motion.y == 0.0f && motion.z == 0.0f) return false;

  float t1 = 1.0f;
  if (!sweep_sphere_sphere(t1, Sphere{{c.x, c.y, 0.0f}, r}, {motion.x, motion.y, 0.0f},
                           Sphere{{cc.x, cc.y, 0.0f}, radius}))
    return false;
  const float z1 = c.z + t1 * motion.z;
  if (bottom <= z1 && z1 <= top) {
    t = t1;
    return true;
  }

  // Above or below: the cap's disc or its rim, whichever comes first.
  bool hit = false;
  float best = 1.0f;
  const D3DXPLANE caps[2] = {{0.0f, 0.0f, 1.0f, -top}, {0.0f, 0.0f, -1.0f, bottom}};
  const float rims[2] = {top, bottom};
  for (int i = 0; i < 2; ++i) {
    float t2 = 1.0f;
    if (sweep_sphere_plane(t2, sphere, motion, caps[i])) {
      const float px = c.x + t2 * motion.x - cc.x;
      const float py = c.y + t2 * motion.y - cc.y;
      if (px * px + py * py <= radius * radius) keep_earliest(hit, best, t2);
    }
    float t3 = 1.0f;
    if (sweep_sphere_ring(t3, c, motion, {cc.x, cc.y, rims[i]}, radius, r)) keep_earliest(hit, best, t3);
  }
  if (hit) t = best;
  return hit;
}

bool sweep_cylinder_box(float& t, Cylinder cylinder, D3DVECTOR m, BBox box) {
  const D3DVECTOR c = cylinder.centre;
  const float radius = cylinder.radius;
  const float height = cylinder.height;
  if (radius == 0.0f || height == 0.0f) return false;
  const D3DVECTOR& lo = box.min;
  const D3DVECTOR& hi = box.max;
  const float half = height / 2.0f;

  // Horizontal pre-filter: the cylinder's circle is the one that moves; the box's circle is wide
  // (its whole horizontal diagonal).
  const float bw = hi.x - lo.x;
  const float bd = hi.y - lo.y;
  const Sphere box_circle{{(lo.x + hi.x) / 2.0f, (lo.y + hi.y) / 2.0f, 0.0f}, std::sqrt(bw * bw + bd * bd)};
  const Sphere own_circle{{c.x, c.y, 0.0f}, radius};
  if (m.x == 0.0f && m.y == 0.0f && m.z != 0.0f) {
    if (!sphere_overlaps_sphere(own_circle, box_circle)) return false;
  } else {
    float tp = 1.0f;
    if (!sweep_sphere_sphere(tp, own_circle, {m.x, m.y, 0.0f}, box_circle)) return false;
  }

  bool hit = false;
  float best = 1.0f;
  const auto heights_meet = [&](float tt) {
    const float z = c.z + tt * m.z;
    return z + half >= lo.z && hi.z >= z - half;
  };

  // Bottom on the box's top, or top against the box's bottom; the box grown by R as a square.
  float tv = -1.0f;
  if (m.z < 0.0f) {
    const float f = (c.z - half) - hi.z;
    if (0.0f <= f && f <= -m.z) tv = -f / m.z;
  } else if (m.z > 0.0f) {
    const float f = (lo.z - c.z) - half;
    if (0.0f <= f && f < m.z) tv = f / m.z;
  }
  if (tv >= 0.0f) {
    const float x = c.x + tv * m.x;
    const float y = c.y + tv * m.y;
    if (lo.x - radius <= x && x <= hi.x + radius && lo.y - radius <= y && y <= hi.y + radius)
      keep_earliest(hit, best, std::fmin(tv, 1.0f));
  }

  // Side faces +X, +Y, -X, -Y; a miss just beside a face marks its two vertical edges.
  enum { MAXMAX = 1, MAXMIN = 2, MINMIN = 4, MINMAX = 8 };
  unsigned marks = 0;
  struct Side {
    int axis;        // 0 x, 1 y
    float sign;      // +1 the max face, -1 the min face
    unsigned edges;  // the edges marked by a near miss
  };
  const Side sides[4] = {{0, 1.0f, MAXMAX | MAXMIN},
                         {1, 1.0f, MAXMAX | MINMAX},
                         {0, -1.0f, MINMIN | MINMAX},
                         {1, -1.0f, MINMIN | MAXMIN}};
  for (const Side& side : sides) {
    const float cv = side.axis == 0 ? c.x : c.y;
    const float face = side.axis == 0 ? (side.sign > 0 ? hi.x : lo.x) : (side.sign > 0 ? hi.y : lo.y);
    const float out = (cv - face) * side.sign;  // how far the centre lies beyond the face
    float tf = 0.0f;
    if (out < 0.0f) continue;
    if (out >= radius) {
      D3DXPLANE plane{0.0f, 0.0f, 0.0f, -(face * side.sign + radius)};
      (side.axis == 0 ? plane.a : plane.b) = side.sign;
      if (!intersect_segment_plane(tf, c, m, plane)) continue;
    }
    if (!heights_meet(tf)) continue;
    const float across = side.axis == 0 ? c.y + tf * m.y : c.x + tf * m.x;
    const float amin = side.axis == 0 ? lo.y : lo.x;
    const float amax = side.axis == 0 ? hi.y : hi.x;
    if (amin <= across && across <= amax) {
      keep_earliest(hit, best, tf);
    } else if (amin - radius <= across && across <= amax + radius) {
      marks |= side.edges;
    }
  }

  struct Edge {
    unsigned mark;
    float x, y;
  };
  const Edge edges[4] = {
      {MAXMAX, hi.x, hi.y}, {MAXMIN, hi.x, lo.y}, {MINMIN, lo.x, lo.y}, {MINMAX, lo.x, hi.y}};
  for (const Edge& e : edges) {
    if (!(marks & e.mark)) continue;
    float te = 1.0f;
    if (sweep_sphere_axis_line(te, c, m, {e.x, e.y, 0.0f}, radius, 2) && heights_meet(te))
      keep_earliest(hit, best, te);
  }
  if (hit) t = best;
  return hit;
}

bool sweep_cylinder_cylinder(float& t, Cylinder a, D3DVECTOR m, Cylinder b) {
  if (a.radius == 0.0f || b.radius == 0.0f || a.height == 0.0f || b.height == 0.0f) return false;
  float t1 = 1.0f;
  if (!sweep_sphere_sphere(t1, Sphere{{a.centre.x, a.centre.y, 0.0f}, a.radius}, {m.x, m.y, 0.0f},
                           Sphere{{b.centre.x, b.centre.y, 0.0f}, b.radius}))
    return false;
  const float a_bottom = a.centre.z - a.height / 2.0f;
  const float a_top = a.centre.z + a.height / 2.0f;
  const float b_bottom = b.centre.z - b.height / 2.0f;
  const float b_top = b.centre.z + b.height / 2.0f;
  const float lo1 = a_bottom + t1 * m.z;
  const float hi1 = a_top + t1 * m.z;
  // Cylinders standing exactly on one another do not block a sideways move.
  if (hi1 >= b_bottom && b_top >= lo1 && b_bottom != a_top && a_bottom != b_top) {
    t = t1;
    return true;
  }
  if ((a.centre.z > b.centre.z && m.z > 0.0f) || (a.centre.z < b.centre.z && m.z < 0.0f)) return false;
  if (m.z == 0.0f) return false;
  float t2 = 0.0f;
  if (m.z < 0.0f) {
    if (a_bottom < b_top) return false;
    t2 = (b_top - a_bottom) / m.z;
  } else {
    if (a_top > b_bottom) return false;
    t2 = (b_bottom - a_top) / m.z;
  }
  // The fraction is never negative here; (b_top - a_bottom) is 0 or has the sign of m.z.
  t2 = std::fabs(t2);
  if (t2 > 1.0f) return false;
  const float ox = a.centre.x + t2 * m.x - b.centre.x;
  const float oy = a.centre.y + t2 * m.y - b.centre.y;
  const float rs = a.radius + b.radius;
  if (!(ox * ox + oy * oy < rs * rs)) return false;
  t = t2;
  return true;
}

bool sweep_cylinder_obb(float& t, Cylinder cylinder, D3DVECTOR motion, const OrientedBox& box) {
  BBox local;
  D3DMATRIX into;
  if (!obb_local_frame(box, local, into)) return false;
  point_transform(cylinder.centre, into);
  vector_transform(motion, into);
  return sweep_cylinder_box(t, cylinder, motion, local);
}

bool sweep_obb_cylinder(float& t, const OrientedBox& box, D3DVECTOR motion, Cylinder cylinder) {
  BBox local;
  D3DMATRIX into;
  if (!obb_local_frame(box, local, into)) return false;
  point_transform(cylinder.centre, into);
  vector_transform(motion, into);
  return sweep_cylinder_box(t, cylinder, -motion, local);
}

bool sweep_box_cylinder(float& t, BBox box, D3DVECTOR motion, Cylinder cylinder) {
  return sweep_cylinder_box(t, cylinder, -motion, box);
}

bool sweep_cylinder_sphere(float& t, Cylinder cylinder, D3DVECTOR motion, Sphere sphere) {
  return sweep_sphere_cylinder(t, sphere, -motion, cylinder);
}
