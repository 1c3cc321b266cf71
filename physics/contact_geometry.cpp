#include "physics/contact_geometry.h"

#include <cmath>

#include "physics/overlap_tests.h"

namespace {

struct Point2 {
  float x;
  float y;
};

float horizontal_value(const D3DXPLANE& p, const Point2& q) {
  return p.a * q.x + p.b * q.y + p.d;
}

// Keeps the part of the polygon on the plane's inner side (value at least 0); false when nothing is
// left. The crossings are found on the lines through the cut edges.
bool cut_polygon(Point2* pts, int& n, const D3DXPLANE& p) {
  bool marked[6];
  int count = 0;
  for (int i = 0; i < n; ++i) {
    marked[i] = horizontal_value(p, pts[i]) < 0.0f;
    count += marked[i] ? 1 : 0;
  }
  if (count == n) return false;
  if (count == 0) return true;
  Point2 out[12];
  int m = 0;
  for (int i = 0; i < n; ++i) {
    if (!marked[i]) {
      out[m++] = pts[i];
      continue;
    }
    const Point2& prev = pts[(i + n - 1) % n];
    const Point2& next = pts[(i + 1) % n];
    const auto crossing = [&](const Point2& other, bool other_marked) {
      if (other_marked) return;
      // The line through the edge: (y1 - y2) x + (x2 - x1) y + (x1 y2 - x2 y1) = 0.
      const Point2& v = pts[i];
      float x = 0.0f;
      float y = 0.0f;
      if (line_intersection_2d(x, y, v.y - other.y, other.x - v.x, v.x * other.y - other.x * v.y, p.a, p.b,
                               p.d))
        out[m++] = {x, y};
    };
    crossing(prev, marked[(i + n - 1) % n]);
    crossing(next, marked[(i + 1) % n]);
  }
  // A convex polygon cut by a line keeps at most one vertex more.
  n = m < 6 ? m : 6;
  for (int i = 0; i < n; ++i) pts[i] = out[i];
  return n > 0;
}

}  // namespace

bool cylinder_meets_cylinder_in_wedge(Cylinder a, D3DXPLANE p1, D3DXPLANE p2, Cylinder b) {
  if (!(plane_distance(p1, b.centre) + b.radius >= 0.0f && plane_distance(p2, b.centre) + b.radius >= 0.0f))
    return false;
  if (!(plane_distance(p1, a.centre) >= -a.radius && plane_distance(p2, a.centre) >= -a.radius)) return false;
  const float dx = a.centre.x - b.centre.x;
  const float dy = a.centre.y - b.centre.y;
  const float rs = a.radius + b.radius;
  if (!(dx * dx + dy * dy <= rs * rs)) return false;
  return a.centre.z + a.height / 2.0f >= b.centre.z - b.height / 2.0f &&
         b.centre.z + b.height / 2.0f >= a.centre.z - a.height / 2.0f;
}

bool cylinder_meets_sphere_in_wedge(Cylinder a, D3DXPLANE p1, D3DXPLANE p2, Sphere b) {
  const float lo = a.centre.z - a.height / 2.0f;
  const float hi = a.centre.z + a.height / 2.0f;
  const float r = b.radius;
  const float z = b.centre.z;
  float reach = 0.0f;
  if (lo <= z && z <= hi) {
    reach = r;
  } else if (lo - r <= z && z < lo) {
    reach = std::sqrt(r * r - (lo - z) * (lo - z));
  } else if (hi < z && z <= hi + r) {
    reach = std::sqrt(r * r - (z - hi) * (z - hi));
  } else {
    return false;
  }
  const float dx = a.centre.x - b.centre.x;
  const float dy = a.centre.y - b.centre.y;
  const float rs = a.radius + reach;
  return plane_distance(p1, b.centre) + reach >= 0.0f && plane_distance(p2, b.centre) + reach >= 0.0f &&
         dx * dx + dy * dy <= rs * rs;
}

bool cylinder_meets_box_in_wedge(Cylinder a, D3DXPLANE p1, D3DXPLANE p2, D3DVECTOR box_min,
                                 D3DVECTOR box_max) {
  const D3DVECTOR m = (box_min + box_max) * 0.5f;
  const float rm = std::sqrt((m.x - box_min.x) * (m.x - box_min.x) + (m.y - box_min.y) * (m.y - box_min.y));
  const float hm = box_max.z - box_min.z;
  if (!cylinder_overlaps_cylinder(a, Cylinder{m, rm, hm})) return false;
  const Point2 centre{a.centre.x, a.centre.y};
  const Point2 middle{m.x, m.y};
  for (const D3DXPLANE* p : {&p1, &p2}) {
    if (horizontal_value(*p, centre) < -a.radius || horizontal_value(*p, middle) < -rm) return false;
  }
  Point2 pts[6] = {
      {box_min.x, box_min.y}, {box_min.x, box_max.y}, {box_max.x, box_max.y}, {box_max.x, box_min.y}};
  int n = 4;
  for (const D3DXPLANE* p : {&p1, &p2}) {
    // A cylinder wholly in front of the plane is not limited by it.
    if (horizontal_value(*p, centre) > a.radius) continue;
    if (!cut_polygon(pts, n, *p)) return false;
  }

  // The circle against the polygon. The rectangle's vertices run clockwise: the inner side of an
  // edge lies on its right.
  bool outside[6] = {};
  bool any_outside = false;
  for (int i = 0; i < n; ++i) {
    const Point2& u = pts[i];
    const Point2& v = pts[(i + 1) % n];
    const float ex = v.x - u.x;
    const float ey = v.y - u.y;
    const float len = std::sqrt(ex * ex + ey * ey);
    // A zero-length edge (two vertices in one place) has no line: it leaves the test to its
    // neighbours.
    if (len == 0.0f) continue;
    const float dist = (ex * (centre.y - u.y) - ey * (centre.x - u.x)) / -len;
    if (dist < -a.radius) return false;
    outside[i] = dist < 0.0f;
    any_outside = any_outside || outside[i];
  }
  if (!any_outside) return true;
  for (int i = 0; i < n; ++i) {
    const int before = (i + n - 1) % n;
    if (!(outside[before] && outside[i])) continue;
    const float dx = pts[i].x - centre.x;
    const float dy = pts[i].y - centre.y;
    if (!(dx * dx + dy * dy <= a.radius * a.radius)) return false;
  }
  return true;
}

bool line_intersection_2d(float& x, float& y, float a, float b, float c, float d, float e, float f) {
  const float det = a * e - b * d;
  if (det == 0.0f) return false;
  x = (b * f - e * c) / det;
  y = (d * c - a * f) / det;
  return true;
}

int16_t solve_quadratic_or_linear(float& r1, float& r2, float a, float b, float c) {
  if (a == 0.0f) {
    // Both leading coefficients 0: no equation to solve.
    if (b == 0.0f) return 0;
    r1 = r2 = -c / b;
    return 1;
  }
  const float s = b * b - 4.0f * a * c;
  if (s == 0.0f) {
    r1 = r2 = -b / (2.0f * a);
    return 1;
  }
  if (s < 0.0f) return 0;
  r1 = (-b - std::sqrt(s)) / (2.0f * a);
  r2 = (-b + std::sqrt(s)) / (2.0f * a);
  return 2;
}
