/*
 * Gathers an actor's bounding shape, matrix and scale into one record and carries its sphere or
 * cylinder into the world.
 */
#include "physics/shape_records.h"

#include "models/actor.h"

PlacedShape placed_shape_of(const Actor& actor) {
  PlacedShape p;
  p.shape.kind = actor.shape_kind;
  // All three shapes are copied whatever the kind is; only the kind tells which one counts.
  p.shape.sphere = Sphere{{actor.sphere[0], actor.sphere[1], actor.sphere[2]}, actor.sphere[3]};
  p.shape.box = actor.box;
  p.shape.cylinder = Cylinder{
      {actor.cylinder[0], actor.cylinder[1], actor.cylinder[2]}, actor.cylinder[3], actor.cylinder[4]};
  actor.get_world_matrix(p.world);
  p.scale = actor.scale;
  return p;
}

Sphere world_sphere(const PlacedShape& p) {
  Sphere s;
  point_transform(s.centre, p.shape.sphere.centre, p.world);
  // The matrix has already scaled the centre, so only lengths take the factor.
  s.radius = p.shape.sphere.radius * p.scale;
  return s;
}

Cylinder world_cylinder(const PlacedShape& p) {
  Cylinder c;
  point_transform(c.centre, p.shape.cylinder.centre, p.world);
  c.radius = p.shape.cylinder.radius * p.scale;
  c.height = p.shape.cylinder.height * p.scale;
  return c;
}
