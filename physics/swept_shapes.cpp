/*
 * Finds the fraction of a motion at which two bounding shapes first touch. A moving sphere is
 * reduced to its centre and the other shape is grown by the radius, which leaves a point moving
 * along a segment. Pairs with a box are carried into the box owner's model space, where the box is
 * axis-aligned, and the motion is reversed when the box is the one that moves. sweep_actor_shapes
 * turns two movements into one relative motion, and sweep_placed_shapes picks the test for the
 * pair.
 */
#include "physics/swept_shapes.h"

#include <cmath>

#include "models/actor.h"
#include "physics/cylinder_sweep.h"
#include "physics/obb_sweep.h"
#include "physics/segment_casts.h"

namespace {

// The five steps shared by the sphere-sphere and sphere-line tests: a point at distance d (from the
// moving centre to the other) approaching within rs along the motion.
bool sweep_to_reach(float& t, D3DVECTOR d, D3DVECTOR motion, float rs) {
  const float dist = length(d);
  // Shapes already in reach touch at 0, even when they stand still or are moving apart.
  if (rs >= dist) {
    t = 0.0f;
    return true;
  }
  const float len = length(motion);
  if (len == 0.0f) return false;
  const float p = dot_product(motion, d) / len;
  if (!(p > 0.0f)) return false;
  // The squared half chord. With d = (5, 3, 0), motion = (4, 0, 0) and rs = 5, p is 5, k is 25 - 9
  // = 16, s is 1 and t becomes 0.25.
  const float k = rs * rs - (dist * dist - p * p);
  if (!(k >= 0.0f)) return false;
  const float s = p - std::sqrt(k);
  if (!(len >= s)) return false;
  // Rounding can leave s slightly below 0 for a start just out of reach.
  t = std::fmax(0.0f, s / len);
  return true;
}

float coord(const D3DVECTOR& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

}  // namespace

bool sweep_sphere_sphere(float& t, Sphere a, D3DVECTOR motion, Sphere b) {
  if (a.radius == 0.0f || b.radius == 0.0f) return false;
  return sweep_to_reach(t, b.centre - a.centre, motion, a.radius + b.radius);
}

bool sweep_sphere_axis_line(float& t, D3DVECTOR centre, D3DVECTOR motion, D3DVECTOR point, float radius,
                            int axis) {
  if (radius == 0.0f) return false;
  // Dropping the coordinate along the line turns the line into a point seen end on. The result is
  // still a fraction of the whole motion: (4, 0, 7) along axis 2 becomes (4, 0, 0), covered in the
  // same time.
  D3DVECTOR d = point - centre;
  if (axis == 0) {
    d.x = 0.0f, motion.x = 0.0f;
  } else if (axis == 1) {
    d.y = 0.0f, motion.y = 0.0f;
  } else if (axis == 2) {
    d.z = 0.0f, motion.z = 0.0f;
  }
  return sweep_to_reach(t, d, motion, radius);
}

bool sweep_sphere_plane(float& t, Sphere sphere, D3DVECTOR motion, D3DXPLANE plane) {
  const float u = plane_distance(plane, sphere.centre);
  if (!(u >= 0.0f)) return false;
  if (u <= sphere.radius) {
    t = 0.0f;
    return true;
  }
  const float v = plane.a * motion.x + plane.b * motion.y + plane.c * motion.z;
  if (!(v < 0.0f)) return false;
  // The centre has to cover only the gap left by the radius: at distance 5 with radius 2 and an
  // approach of 6, the touch comes at 3 / 6 = 0.5.
  const float tp = -(u - sphere.radius) / v;
  if (!(tp <= 1.0f)) return false;
  t = tp;
  return true;
}

// The centre moves as a point against the box grown by r, whose surface is made of shifted faces,
// rounded edges and rounded corners. Each part is tested by itself and the earliest contact wins.
// With r = 0 the edge and corner tests refuse, which leaves the faces.
bool sweep_sphere_box(float& t, Sphere sphere, D3DVECTOR motion, BBox box) {
  const D3DVECTOR c = sphere.centre;
  const float r = sphere.radius;
  const D3DVECTOR& lo = box.min;
  const D3DVECTOR& hi = box.max;
  bool hit = false;
  float best = 1.0f;
  const auto at = [&](float tt) { return c + motion * tt; };
  const auto within = [](float v, float a, float b) { return a <= v && v <= b; };

  // Faces: the centre's path against the face planes moved out by r, inside the face's rectangle.
  struct Face {
    D3DXPLANE plane;
    int axis;
  };
  // Each plane faces outwards. For lo.x = 2 and r = 1 the first is (-1, 0, 0, 1), which is zero at
  // x = 1. The axis names the coordinate that the rectangle check leaves out.
  const Face faces[6] = {{{-1.0f, 0.0f, 0.0f, lo.x - r}, 0}, {{1.0f, 0.0f, 0.0f, -hi.x - r}, 0},
                         {{0.0f, -1.0f, 0.0f, lo.y - r}, 1}, {{0.0f, 1.0f, 0.0f, -hi.y - r}, 1},
                         {{0.0f, 0.0f, -1.0f, lo.z - r}, 2}, {{0.0f, 0.0f, 1.0f, -hi.z - r}, 2}};
  for (const Face& f : faces) {
    float tf = 0.0f;
    if (!intersect_segment_plane(tf, c, motion, f.plane)) continue;
    const D3DVECTOR q = at(tf);
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      // A path crossing the plane beside the rectangle has not touched the face; an edge or a
      // corner may still be hit.
      if (k != f.axis) inside = inside && within(coord(q, k), coord(lo, k), coord(hi, k));
    }
    if (inside) keep_earliest(hit, best, tf);
  }

  // Edges: four along Z, four along Y, four along X.
  struct Edge {
    D3DVECTOR point;
    int axis;
  };
  // The 0 stands in the coordinate along the edge, which the line test drops.
  const Edge edges[12] = {{{lo.x, lo.y, 0.0f}, 2}, {{hi.x, lo.y, 0.0f}, 2}, {{hi.x, hi.y, 0.0f}, 2},
                          {{lo.x, hi.y, 0.0f}, 2}, {{lo.x, 0.0f, lo.z}, 1}, {{hi.x, 0.0f, lo.z}, 1},
                          {{hi.x, 0.0f, hi.z}, 1}, {{lo.x, 0.0f, hi.z}, 1}, {{0.0f, lo.y, lo.z}, 0},
                          {{0.0f, hi.y, lo.z}, 0}, {{0.0f, hi.y, hi.z}, 0}, {{0.0f, lo.y, hi.z}, 0}};
  for (const Edge& e : edges) {
    float te = 0.0f;
    if (!sweep_sphere_axis_line(te, c, motion, e.point, r, e.axis)) continue;
    // The line test treats the edge as endless, so the contact must lie between the box's ends;
    // past them the corners take over.
    if (within(coord(at(te), e.axis), coord(lo, e.axis), coord(hi, e.axis))) keep_earliest(hit, best, te);
  }

  // Corners.
  const D3DVECTOR corners[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                                {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                                {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  for (const D3DVECTOR& corner : corners) {
    float tc = 0.0f;
    if (intersect_segment_sphere(tc, c, motion, Sphere{corner, r})) keep_earliest(hit, best, tc);
  }

  // t is written only here, so a miss leaves the caller's value alone.
  if (hit) t = best;
  return hit;
}

bool sweep_sphere_obb(float& t, Sphere sphere, D3DVECTOR motion, const OrientedBox& box) {
  BBox local;
  D3DMATRIX into;
  if (!obb_local_frame(box, local, into)) return false;
  // The radius goes over unchanged, so this frame has to keep lengths. The sphere and motion are
  // copies, and the caller's values stay as they are.
  point_transform(sphere.centre, into);
  vector_transform(motion, into);
  return sweep_sphere_box(t, sphere, motion, local);
}

bool sweep_obb_sphere(float& t, const OrientedBox& box, D3DVECTOR motion, Sphere sphere) {
  BBox local;
  D3DMATRIX into;
  if (!obb_local_frame(box, local, into)) return false;
  point_transform(sphere.centre, into);
  vector_transform(motion, into);
  // A box moving by the motion meets a still sphere at the same fraction as a still box meets a
  // sphere moving the opposite way.
  return sweep_sphere_box(t, sphere, -motion, local);
}

bool sweep_box_sphere(float& t, BBox box, D3DVECTOR motion, Sphere sphere) {
  return sweep_sphere_box(t, sphere, -motion, box);
}

namespace {

// The other shape's frame change: its world point into the box owner's model space.
struct BoxFrame {
  D3DMATRIX inverse;
  float scale;
};

BoxFrame box_frame(const PlacedShape& owner) {
  BoxFrame f;
  matrix_inverse(f.inverse, owner.world);
  f.scale = owner.scale;
  return f;
}

Sphere sphere_into(const PlacedShape& p, const BoxFrame& f) {
  Sphere s = world_sphere(p);
  point_transform(s.centre, f.inverse);
  // Brings the world radius into the box owner's model units: 3 at scale 1.5 becomes 2. The scale
  // must not be 0, which sweep_placed_shapes checks before it makes a frame.
  s.radius /= f.scale;
  return s;
}

Cylinder cylinder_into(const PlacedShape& p, const BoxFrame& f) {
  Cylinder c = world_cylinder(p);
  point_transform(c.centre, f.inverse);
  c.radius /= f.scale;
  c.height /= f.scale;
  return c;
}

D3DVECTOR motion_into(D3DVECTOR m, const BoxFrame& f) {
  // A motion is a direction, so it must not pick up the frame's shift as a point does.
  vector_transform(m, f.inverse);
  return m;
}

}  // namespace

bool sweep_placed_shapes(float& t, const PlacedShape& a, D3DVECTOR m, const PlacedShape& b) {
  const int32_t ka = a.shape.kind;
  const int32_t kb = b.shape.kind;
  if (ka < BoundingShape::SPHERE || ka > BoundingShape::CYLINDER) return false;
  if (kb < BoundingShape::SPHERE || kb > BoundingShape::CYLINDER) return false;
  // A box owner without a scale has no model frame to test in.
  if ((ka == BoundingShape::BOX && !(a.scale != 0.0f)) || (kb == BoundingShape::BOX && !(b.scale != 0.0f)))
    return false;
  // Kinds run from 1 to 3, so each ordered pair gets its own number: box against cylinder is 2 * 4
  // + 3 = 11, cylinder against box 14. After the checks above, only cylinder against cylinder, 15,
  // is left for the default.
  switch (ka * 4 + kb) {
    case BoundingShape::SPHERE * 4 + BoundingShape::SPHERE:
      return sweep_sphere_sphere(t, world_sphere(a), m, world_sphere(b));
    case BoundingShape::SPHERE * 4 + BoundingShape::BOX: {
      const BoxFrame f = box_frame(b);
      return sweep_sphere_box(t, sphere_into(a, f), motion_into(m, f), b.shape.box);
    }
    case BoundingShape::SPHERE * 4 + BoundingShape::CYLINDER:
      return sweep_sphere_cylinder(t, world_sphere(a), m, world_cylinder(b));
    case BoundingShape::BOX * 4 + BoundingShape::SPHERE: {
      const BoxFrame f = box_frame(a);
      // The box is the mover here, so the roles are swapped and the sphere takes the reversed
      // motion.
      return sweep_sphere_box(t, sphere_into(b, f), motion_into(-m, f), a.shape.box);
    }
    case BoundingShape::BOX * 4 + BoundingShape::BOX: {
      const BoxFrame f = box_frame(b);
      D3DMATRIX a_into_b;
      // Takes a's model coordinates through the world into b's model space, where b's box is
      // axis-aligned and a's may be turned.
      matrix_multiply(a_into_b, a.world, f.inverse);
      return sweep_obb_box(t, obb_from_box(a.shape.box, a_into_b), motion_into(m, f), b.shape.box);
    }
    case BoundingShape::BOX * 4 + BoundingShape::CYLINDER: {
      const BoxFrame f = box_frame(a);
      return sweep_cylinder_box(t, cylinder_into(b, f), motion_into(-m, f), a.shape.box);
    }
    case BoundingShape::CYLINDER * 4 + BoundingShape::SPHERE:
      return sweep_sphere_cylinder(t, world_sphere(b), -m, world_cylinder(a));
    case BoundingShape::CYLINDER * 4 + BoundingShape::BOX: {
      const BoxFrame f = box_frame(b);
      return sweep_cylinder_box(t, cylinder_into(a, f), motion_into(m, f), b.shape.box);
    }
    default:
      return sweep_cylinder_cylinder(t, world_cylinder(a), m, world_cylinder(b));
  }
}

bool sweep_actor_shapes(float& t, const Actor& a, D3DVECTOR move_a, const Actor& b, D3DVECTOR move_b) {
  // Checked before the shapes are placed, which spares fetching the matrices for actors that
  // cannot collide.
  if (a.shape_kind < BoundingShape::SPHERE || a.shape_kind > BoundingShape::CYLINDER) return false;
  if (b.shape_kind < BoundingShape::SPHERE || b.shape_kind > BoundingShape::CYLINDER) return false;
  // Only the relative motion matters: if a moves 5 and b moves 3 along the same axis, a sweeps 2
  // towards a still b. The fraction holds for both movements.
  return sweep_placed_shapes(t, placed_shape_of(a), move_a - move_b, placed_shape_of(b));
}
