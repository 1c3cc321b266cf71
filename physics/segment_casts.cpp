/*
 * Finds the fraction of a straight movement at which a point first enters a shape. The box test
 * narrows the segment axis by axis; the sphere and the cylinder's side measure how far along the
 * direction the centre lies and step back by half the chord. The cylinder leaves its flat ends to
 * the plane test, and intersect_segment_shape picks a test by the shape's kind. No state is kept,
 * and conditions written as !(p > 0) turn a NaN into a miss.
 */
#include "physics/segment_casts.h"

#include <cmath>

bool intersect_segment_box(float& t, D3DVECTOR start, D3DVECTOR move, D3DVECTOR min, D3DVECTOR max) {
  const float s[3] = {start.x, start.y, start.z};
  const float d[3] = {move.x, move.y, move.z};
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  float t0 = 0.0f;
  float t1 = 1.0f;
  for (int axis = 0; axis < 3; ++axis) {
    if (d[axis] != 0.0f) {
      const float ta = (lo[axis] - s[axis]) / d[axis];
      const float tb = (hi[axis] - s[axis]) / d[axis];
      // The smaller quotient is the entry whichever way the segment runs. From x = -1 with a move
      // of 4, a box from 0 to 1 is entered at 0.25 and left at 0.5.
      t0 = std::fmax(t0, std::fmin(ta, tb));
      t1 = std::fmin(t1, std::fmax(ta, tb));
      if (!(t0 <= t1)) return false;
    } else if (!(lo[axis] <= s[axis] && s[axis] <= hi[axis])) {
      return false;
    }
  }
  t = t0;
  return true;
}

bool intersect_segment_sphere(float& t, D3DVECTOR start, D3DVECTOR move, const Sphere& sphere) {
  const float radius = sphere.radius;
  if (radius == 0.0f) return false;
  const D3DVECTOR v = sphere.centre - start;
  const float dist = length(v);
  if (radius >= dist) {
    t = 0.0f;
    return true;
  }
  // A zero-length segment is its start point, which lies outside: the nearest point along it is
  // that point, so it misses (the quotient below would be 0/0).
  const float len = length(move);
  if (len == 0.0f) return false;
  const float p = dot_product(move, v) / len;
  if (!(p > 0.0f)) return false;
  // This is the squared half chord. With radius 5, v = (10, 3, 0) and move = (20, 0, 0), p is 10,
  // e is 25 - 9 = 16, n is 6 and t becomes 0.3.
  const float e = radius * radius - (dist * dist - p * p);
  if (!(e >= 0.0f)) return false;
  const float n = p - std::sqrt(e);
  if (!(len >= n)) return false;
  t = std::fmax(0.0f, n / len);
  return true;
}

bool intersect_segment_plane(float& t, D3DVECTOR start, D3DVECTOR move, D3DXPLANE plane) {
  D3DVECTOR n{plane.a, plane.b, plane.c};
  vector_normalize(n);
  const float s = plane.a * start.x + plane.b * start.y + plane.c * start.z + plane.d;
  if (s == 0.0f) {
    t = 0.0f;
    return true;
  }
  if (!(s > 0.0f)) return false;
  const float r = dot_product(n, move);
  if (!(r < 0.0f)) return false;
  if (-r < s) return false;
  t = std::fmin(1.0f, -s / r);
  return true;
}

bool intersect_segment_cylinder(float& t, D3DVECTOR start, D3DVECTOR move, Cylinder cylinder) {
  const float radius = cylinder.radius;
  if (radius == 0.0f || cylinder.height == 0.0f) return false;
  const D3DVECTOR v{cylinder.centre.x - start.x, cylinder.centre.y - start.y, 0.0f};
  const float l1 = length(v);
  float side = 0.0f;
  if (l1 > radius) {
    const D3DVECTOR dh{move.x, move.y, 0.0f};
    const float l2 = length(dh);
    // Without horizontal movement a start outside the radius never comes within it.
    if (l2 == 0.0f) return false;
    const float p = dot_product(dh, v) / l2;
    if (!(p > 0.0f)) return false;
    const float e = radius * radius - (l1 * l1 - p * p);
    if (!(e >= 0.0f)) return false;
    const float n = p - std::sqrt(e);
    if (!(l2 >= n)) return false;
    side = std::fmax(0.0f, n / l2);
  }
  const float half = cylinder.height / 2.0f;
  // The height at which the side is reached, or the start height when the start is already within
  // the radius. If it is outside the cylinder's span, only a cap can still be the way in.
  const float z = start.z + move.z * side;
  if (std::fabs(z - cylinder.centre.z) <= half) {
    t = side;
    return true;
  }
  const float top = cylinder.centre.z + half;
  const float bottom = cylinder.centre.z - half;
  D3DXPLANE cap;
  if (start.z >= top) {
    cap = {0.0f, 0.0f, 1.0f, -top};
  } else if (start.z <= bottom) {
    cap = {0.0f, 0.0f, -1.0f, bottom};
  } else {
    // The start is between the cap heights but the path has left them before reaching the side,
    // and a straight path cannot come back.
    return false;
  }
  float tc = 0.0f;
  if (!intersect_segment_plane(tc, start, move, cap)) return false;
  const float dx = start.x + move.x * tc - cylinder.centre.x;
  const float dy = start.y + move.y * tc - cylinder.centre.y;
  if (!(dx * dx + dy * dy <= radius * radius)) return false;
  t = tc;
  return true;
}

// The segment must be in the shape's own frame; the fraction then also holds for the untransformed
// segment.
bool intersect_segment_shape(float& t, D3DVECTOR start, D3DVECTOR move, const BoundingShape& shape) {
  switch (shape.kind) {
    case BoundingShape::SPHERE:
      return intersect_segment_sphere(t, start, move, shape.sphere);
    case BoundingShape::BOX:
      return intersect_segment_box(t, start, move, shape.box.min, shape.box.max);
    case BoundingShape::CYLINDER:
      return intersect_segment_cylinder(t, start, move, shape.cylinder);
    default:
      return false;
  }
}
