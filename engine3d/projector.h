// A texture cast straight down onto the static mesh of a sector (light patterns, caustics, moving
// cloud shadows): an orthographic projection that may turn with time. The sector draws its mesh once
// more per group of projectors with the projected textures.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"

class Texture;

class Projector {
 public:
  // 2 pi per 1000 p milliseconds: the speed of a rotation period of p.
  static constexpr double SPEED_PER_PERIOD = 0.006283185307179587;

  Projector() = default;
  ~Projector();
  Projector(const Projector&) = delete;
  Projector& operator=(const Projector&) = delete;

  // Keeps the texture with a reference of its own; the old one is released.
  void set_texture(Texture* t);
  Texture* get_texture() const { return texture; }
  // The texture transform for one draw; `camera_to_world` is the inverse of the device's view
  // matrix. Nothing is written while the projector is disabled.
  void update_matrix(const D3DMATRIX& camera_to_world, D3DMATRIX& out) const;

  int32_t disabled = 0;
  D3DVECTOR position{0.0f, 0.0f, 0.0f};
  float heading = 0.0f, pitch = 0.0f, roll = 0.0f;
  float width = 0.0f, height = 0.0f;
  float rotation_speed = 0.0f;  // radians per millisecond about the projection axis
  int32_t item = 0;             // item whose state time starts the rotation; 0 none

 private:
  Texture* texture = nullptr;
};
