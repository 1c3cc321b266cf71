// The value records of the shape tests. All lengths are 32-bit floats in one frame, Z up. A test that
// reports a hit writes the fraction t (0..1) of the motion or segment at which the shapes first touch;
// t = 0 means they touch at the start, and touching counts. On a miss the output is left alone.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"

// A vertical cylinder: its axis is Z of the frame it is tested in, its centre the middle of the axis;
// it spans centre.z - height/2 to centre.z + height/2.
struct Cylinder {
  D3DVECTOR centre{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
  float height = 0.0f;
};
static_assert(sizeof(Cylinder) == 20);

// A box of any orientation: its three full edge vectors and its centre. Its corners are
// centre + (+-axis_x +- axis_y +- axis_z) / 2.
struct OrientedBox {
  D3DVECTOR axis_x{0.0f, 0.0f, 0.0f};
  D3DVECTOR axis_y{0.0f, 0.0f, 0.0f};
  D3DVECTOR axis_z{0.0f, 0.0f, 0.0f};
  D3DVECTOR centre{0.0f, 0.0f, 0.0f};

  // The axis-aligned box as an oriented one (edges along x, y and z).
  static OrientedBox from_box(const BBox& box);
};
static_assert(sizeof(OrientedBox) == 48);

// The bounding shape of an actor or a unit type, in model coordinates.
struct BoundingShape {
  enum : int32_t { NONE = 0, SPHERE = 1, BOX = 2, CYLINDER = 3 };
  int32_t kind = NONE;  // 0 none (a point), 1 sphere, 2 box, 3 cylinder
  Sphere sphere;
  BBox box;
  Cylinder cylinder;
};

// A bounding shape placed in the world: the matrix carries model coordinates into the world and
// already holds the uniform scale, which lengths are multiplied by.
struct PlacedShape {
  BoundingShape shape;
  D3DMATRIX world;
  float scale = 1.0f;
};

class Actor;

// The actor's bounding shape with its world matrix (brought up to date) and scale.
PlacedShape placed_shape_of(const Actor& actor);
// The sphere or cylinder in the world: the centre carried by the matrix, lengths times the scale; a
// cylinder's axis stays vertical.
Sphere world_sphere(const PlacedShape& p);
Cylinder world_cylinder(const PlacedShape& p);

// Keeps the earliest of the contact times found so far.
inline void keep_earliest(bool& hit, float& best, float t) {
  if (!hit || t < best) best = t;
  hit = true;
}
