// Reference geometry for the shape-test tests: the gap between two shapes where they stand (at most 0
// when they touch or overlap) and a finely stepped sweep that finds the first step at which they touch.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine3d/math3d.h"
#include "physics/shape_records.h"

namespace shape_reference {

inline double dist_point_box(const D3DVECTOR& p, const BBox& b) {
  const double dx = std::max({double(b.min.x) - p.x, 0.0, double(p.x) - b.max.x});
  const double dy = std::max({double(b.min.y) - p.y, 0.0, double(p.y) - b.max.y});
  const double dz = std::max({double(b.min.z) - p.z, 0.0, double(p.z) - b.max.z});
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

inline double gap(const Sphere& a, const Sphere& b) {
  const double dx = double(a.centre.x) - b.centre.x, dy = double(a.centre.y) - b.centre.y,
               dz = double(a.centre.z) - b.centre.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz) - a.radius - b.radius;
}

inline double gap(const Sphere& s, const BBox& b) {
  return dist_point_box(s.centre, b) - s.radius;
}

inline double gap(const Sphere& s, const Cylinder& c) {
  const double dx = double(s.centre.x) - c.centre.x, dy = double(s.centre.y) - c.centre.y;
  const double dh = std::max(0.0, std::sqrt(dx * dx + dy * dy) - c.radius);
  const double dv = std::max(0.0, std::fabs(double(s.centre.z) - c.centre.z) - c.height / 2.0);
  return std::sqrt(dh * dh + dv * dv) - s.radius;
}

inline double gap(const Cylinder& a, const Cylinder& b) {
  const double dx = double(a.centre.x) - b.centre.x, dy = double(a.centre.y) - b.centre.y;
  const double h = std::sqrt(dx * dx + dy * dy) - a.radius - b.radius;
  const double v = std::fabs(double(a.centre.z) - b.centre.z) - (double(a.height) + b.height) / 2.0;
  return std::max(h, v);
}

inline double gap(const Cylinder& c, const BBox& b) {
  const double dx = std::max({double(b.min.x) - c.centre.x, 0.0, double(c.centre.x) - b.max.x});
  const double dy = std::max({double(b.min.y) - c.centre.y, 0.0, double(c.centre.y) - b.max.y});
  const double h = std::sqrt(dx * dx + dy * dy) - c.radius;
  const double lo = double(c.centre.z) - c.height / 2.0, hi = double(c.centre.z) + c.height / 2.0;
  const double v = std::max(double(b.min.z) - hi, lo - double(b.max.z));
  return std::max(h, v);
}

// Separating-axis gap of an oriented box and an axis-aligned one (the largest separation over the
// fifteen axes; at most 0 exactly when they overlap).
inline double gap(const OrientedBox& o, const BBox& b) {
  const D3DVECTOR axes_o[3] = {o.axis_x, o.axis_y, o.axis_z};
  const D3DVECTOR axes_b[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const D3DVECTOR half_b = (b.max - b.min) * 0.5f;
  const D3DVECTOR centre_b = (b.max + b.min) * 0.5f;
  const auto dot = [](const D3DVECTOR& u, const D3DVECTOR& v) {
    return double(u.x) * v.x + double(u.y) * v.y + double(u.z) * v.z;
  };
  const auto test = [&](D3DVECTOR n) {
    const double len = std::sqrt(dot(n, n));
    if (len < 1e-6) return -1e30;
    const double ro =
        (std::fabs(dot(o.axis_x, n)) + std::fabs(dot(o.axis_y, n)) + std::fabs(dot(o.axis_z, n))) / 2.0;
    const double rb = std::fabs(half_b.x * n.x) + std::fabs(half_b.y * n.y) + std::fabs(half_b.z * n.z);
    return (std::fabs(dot(o.centre - centre_b, n)) - ro - rb) / len;
  };
  double g = -1e30;
  for (const D3DVECTOR& n : axes_b) g = std::max(g, test(n));
  for (const D3DVECTOR& n : axes_o) g = std::max(g, test(n));
  for (const D3DVECTOR& u : axes_o) {
    for (const D3DVECTOR& v : axes_b) {
      const D3DVECTOR n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
      g = std::max(g, test(n));
    }
  }
  return g;
}

inline Sphere moved(Sphere s, const D3DVECTOR& m, double t) {
  s.centre = s.centre + m * float(t);
  return s;
}
inline Cylinder moved(Cylinder c, const D3DVECTOR& m, double t) {
  c.centre = c.centre + m * float(t);
  return c;
}
inline OrientedBox moved(OrientedBox o, const D3DVECTOR& m, double t) {
  o.centre = o.centre + m * float(t);
  return o;
}

// The first of `steps` equal steps at which the moving shape touches the other (its gap is at most
// 0), or none.
template <class Moving, class Standing>
std::optional<double> first_touch(const Moving& a, const D3DVECTOR& m, const Standing& b, int steps) {
  for (int i = 0; i <= steps; ++i) {
    const double t = double(i) / steps;
    if (gap(moved(a, m, t), b) <= 0.0) return t;
  }
  return std::nullopt;
}

}  // namespace shape_reference
