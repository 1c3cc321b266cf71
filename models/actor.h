// An instance of a model placed in the world. Only what the mesh drawing reads exists so far: the
// owner kind, the transform node, the scale, the bounding sphere and the stencil mark.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"

class Frame;

class Actor {
 public:
  // The bounding sphere; with `world` its centre placed by the actor's Frame and its radius scaled.
  Sphere& get_sphere(Sphere& out, bool world) const;
  void set_stencil_mark(int32_t mark) { stencil_mark = int8_t(mark); }
  int32_t get_stencil_mark() const { return stencil_mark; }

  int32_t kind = 0;  // owner kind
  Frame* frame = nullptr;
  float scale = 1.0f;
  Sphere model_sphere;  // the model's bounding sphere, in model space
  int8_t stencil_mark = 0;
};
