#include "models/actor.h"

#include "engine3d/frame.h"

Sphere& Actor::get_sphere(Sphere& out, bool world) const {
  out = model_sphere;
  if (!world) return out;
  if (frame) {
    // A Frame without parent is placed by its local matrix alone.
    const D3DMATRIX& m = frame->parent ? *frame->get_world_matrix() : frame->local;
    point_transform(out.centre, model_sphere.centre, m);
  }
  out.radius = model_sphere.radius * scale;
  return out;
}
