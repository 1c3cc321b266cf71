// A box around its origin for the sky: either eight shared corners whose texture coordinates are
// directions into one cube texture, or up to six faces of four corners with one material each.
// The scene that draws it owns it and deletes it through the Plane base.
#pragma once

#include <cstdint>

#include "models/plane.h"

class BoxPlane : public Plane {
 public:
  BoxPlane();
  ~BoxPlane() override;

  void init(int32_t cube);
  // Appends the box of half edge `half`: the cube-mapped layout with material `first_material`,
  // or the faces of `face_mask` (bit k: face k) with consecutive materials from `first_material`.
  void build(float half, int32_t first_material, uint32_t face_mask);

  int32_t cube_map = 0;
  float half_size = 0.0f;
};
