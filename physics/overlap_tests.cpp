/*
 * Decides whether two spheres, boxes or upright cylinders meet, with one test per pair of kinds.
 * Actors and unit types are both wrapped as placed shapes and handed to one dispatcher, which
 * picks the test. Pairs without a box are compared in world space; when a box takes part, the
 * other shape is first carried into that box's local space, where the box is axis-aligned. Box
 * against box works by clipping edges, tried from both sides. No state is kept between calls.
 */
#include "physics/overlap_tests.h"

#include <cmath>

#include "physics/obb_sweep.h"
#include "physics/outcode_clip.h"

bool cylinder_overlaps_cylinder(Cylinder a, Cylinder b) {
  const float dx = a.centre.x - b.centre.x;
  const float dy = a.centre.y - b.centre.y;
  const float rs = a.radius + b.radius;
  // centre.z is the middle of a cylinder, so the z ranges meet while the centres are at most half
  // the summed heights apart: 5 for heights 4 and 6.
  return dx * dx + dy * dy <= rs * rs && std::fabs(a.centre.z - b.centre.z) <= (a.height + b.height) / 2.0f;
}

bool cylinder_overlaps_sphere(Cylinder a, Sphere b) {
  const float lo = a.centre.z - a.height / 2.0f;
  const float hi = a.centre.z + a.height / 2.0f;
  const float r = b.radius;
  const float z = b.centre.z;
  float reach = 0.0f;
  if (lo <= z && z <= hi) {
    reach = r;
  } else if (hi < z && z < hi + r) {
    // With the centre above the top cap, the widest part of the sphere within the cylinder's
    // height is its slice at the cap. For r 5 and a centre 3 above hi, that circle has radius 4.
    // The branch below mirrors this at the bottom cap.
    reach = std::sqrt(r * r - (z - hi) * (z - hi));
  } else if (lo - r < z && z < lo) {
    reach = std::sqrt(r * r - (lo - z) * (lo - z));
  } else {
    return false;
  }
  const float dx = a.centre.x - b.centre.x;
  const float dy = a.centre.y - b.centre.y;
  const float rs = a.radius + reach;
  return dx * dx + dy * dy <= rs * rs;
}

bool cylinder_overlaps_box(Cylinder a, BBox box) {
  const float half = a.height / 2.0f;
  if (!(a.centre.z + half >= box.min.z && box.max.z >= a.centre.z - half)) return false;
  const float x = a.centre.x;
  const float y = a.centre.y;
  const float r = a.radius;
  if (!(box.min.x - r <= x && x <= box.max.x + r && box.min.y - r <= y && y <= box.max.y + r)) return false;
  // The test against the grown rectangle has already held y within r of the box, so a centre
  // inside the x range needs no distance; the y check below relies on it in the same way. Only a
  // centre diagonally off a corner reaches the distance test.
  if (box.min.x <= x && x <= box.max.x) return true;
  const float nx = x < box.min.x ? box.min.x : box.max.x;
  if (box.min.y <= y && y <= box.max.y) return true;
  const float ny = y < box.min.y ? box.min.y : box.max.y;
  return (x - nx) * (x - nx) + (y - ny) * (y - ny) <= r * r;
}

bool sphere_overlaps_sphere(Sphere a, Sphere b) {
  const D3DVECTOR d = a.centre - b.centre;
  const float rs = a.radius + b.radius;
  return d.x * d.x + d.y * d.y + d.z * d.z <= rs * rs;
}

bool sphere_overlaps_box(Sphere sphere, BBox box) {
  const float c[3] = {sphere.centre.x, sphere.centre.y, sphere.centre.z};
  const float lo[3] = {box.min.x, box.min.y, box.min.z};
  const float hi[3] = {box.max.x, box.max.y, box.max.z};
  const float r = sphere.radius;
  for (int k = 0; k < 3; ++k) {
    if (!(lo[k] - r <= c[k] && c[k] <= hi[k] + r)) return false;
  }
  float dist = 0.0f;
  for (int k = 0; k < 3; ++k) {
    if (lo[k] <= c[k] && c[k] <= hi[k]) return true;
    const float n = c[k] < lo[k] ? lo[k] : hi[k];
    dist += (c[k] - n) * (c[k] - n);
  }
  return dist <= r * r;
}

bool obb_edges_meet_box(const OrientedBox& o, BBox box) {
  if (box.contains(o.centre)) return true;
  // Bits 4, 2 and 1 of the index pick the side along axis_x, axis_y and axis_z, so corner 5 is +x,
  // -y, +z. The axes span the full extent of the box, hence the factor of one half.
  D3DVECTOR corner[8];
  for (int n = 0; n < 8; ++n) {
    const float sx = (n & 4) ? 0.5f : -0.5f;
    const float sy = (n & 2) ? 0.5f : -0.5f;
    const float sz = (n & 1) ? 0.5f : -0.5f;
    corner[n] = o.centre + o.axis_x * sx + o.axis_y * sy + o.axis_z * sz;
  }
  const auto meets = [&](int i, int j) {
    const D3DVECTOR& p = corner[i];
    const D3DVECTOR& q = corner[j];
    return clip_segment_3d(p.x, p.y, p.z, q.x, q.y, q.z, box.min.x, box.max.x, box.min.y, box.max.y,
                           box.min.z, box.max.z);
  };
  // An edge joins two corners whose indices differ in one bit. The == 0 guards take it only from
  // its lower end, so each axis gives 4 edges and none is clipped twice.
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      for (int k = 0; k < 2; ++k) {
        if (i == 0 && meets(k + 2 * j, k + 2 * j + 4)) return true;
        if (j == 0 && meets(k + 4 * i, k + 4 * i + 2)) return true;
        if (k == 0 && meets(2 * j + 4 * i, 2 * j + 4 * i + 1)) return true;
      }
    }
  }
  return false;
}

bool obb_overlaps_box(const OrientedBox& o, BBox box) {
  if (obb_edges_meet_box(o, box)) return true;
  // The edges of o miss a box that lies wholly inside o or pokes through one of its faces. The
  // second pass catches this by clipping the box's edges in o's own frame. If no such frame can be
  // made, the answer is no overlap.
  BBox own;
  D3DMATRIX into;
  if (!obb_local_frame(o, own, into)) return false;
  OrientedBox other = OrientedBox::from_box(box);
  obb_transform(other, into);
  return obb_edges_meet_box(other, own);
}

bool never_overlaps(const BoundingShape&, const BoundingShape&) {
  return false;
}

bool placed_shapes_overlap(const PlacedShape& a, const PlacedShape& b) {
  const int32_t ka = a.shape.kind;
  const int32_t kb = b.shape.kind;
  if (ka < BoundingShape::SPHERE || ka > BoundingShape::CYLINDER) return false;
  if (kb < BoundingShape::SPHERE || kb > BoundingShape::CYLINDER) return false;
  // For two boxes, owner is a while the inverse below is b's. The scale is used as a divisor only
  // in pairs with a single box, where both belong to the same shape; a zero scale is turned away
  // before that division.
  const PlacedShape* owner = ka == BoundingShape::BOX ? &a : kb == BoundingShape::BOX ? &b : nullptr;
  if (owner && !(owner->scale != 0.0f)) return false;
  D3DMATRIX inverse;
  if (kb == BoundingShape::BOX) {
    matrix_inverse(inverse, b.world);
  } else if (ka == BoundingShape::BOX) {
    matrix_inverse(inverse, a.world);
  }
  // The pair is packed into one number, which stays unique only while the kinds lie in 0 to 3.
  switch (ka * 4 + kb) {
    case BoundingShape::SPHERE * 4 + BoundingShape::SPHERE:
      return sphere_overlaps_sphere(world_sphere(a), world_sphere(b));
    case BoundingShape::SPHERE * 4 + BoundingShape::BOX:
    case BoundingShape::BOX * 4 + BoundingShape::SPHERE: {
      const PlacedShape& ball = ka == BoundingShape::SPHERE ? a : b;
      Sphere s = world_sphere(ball);
      point_transform(s.centre, inverse);
      // The box is stored unscaled, so a world length must shrink by the box's scale to be
      // compared with it: radius 10 at scale 2 becomes 5.
      s.radius /= owner->scale;
      return sphere_overlaps_box(s, owner->shape.box);
    }
    case BoundingShape::SPHERE * 4 + BoundingShape::CYLINDER:
      return cylinder_overlaps_sphere(world_cylinder(b), world_sphere(a));
    case BoundingShape::CYLINDER * 4 + BoundingShape::SPHERE:
      return cylinder_overlaps_sphere(world_cylinder(a), world_sphere(b));
    case BoundingShape::BOX * 4 + BoundingShape::BOX: {
      D3DMATRIX a_into_b;
      // Takes a from its local space to the world and on into b's local space, so b's stored box
      // can be used as it is.
      matrix_multiply(a_into_b, a.world, inverse);
      return obb_overlaps_box(obb_from_box(a.shape.box, a_into_b), b.shape.box);
    }
    case BoundingShape::BOX * 4 + BoundingShape::CYLINDER:
    case BoundingShape::CYLINDER * 4 + BoundingShape::BOX: {
      const PlacedShape& drum = ka == BoundingShape::CYLINDER ? a : b;
      Cylinder c = world_cylinder(drum);
      point_transform(c.centre, inverse);
      c.radius /= owner->scale;
      c.height /= owner->scale;
      return cylinder_overlaps_box(c, owner->shape.box);
    }
    default:
      return cylinder_overlaps_cylinder(world_cylinder(a), world_cylinder(b));
  }
}

bool actor_shapes_overlap(const Actor& a, const Actor& b) {
  return placed_shapes_overlap(placed_shape_of(a), placed_shape_of(b));
}

bool unit_type_shapes_overlap(const BoundingShape& a, const D3DMATRIX& matrix_a, const BoundingShape& b,
                              const D3DMATRIX& matrix_b) {
  return placed_shapes_overlap(PlacedShape{a, matrix_a, 1.0f}, PlacedShape{b, matrix_b, 1.0f});
}
