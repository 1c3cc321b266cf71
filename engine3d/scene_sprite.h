// What the scene needs of a camera-facing sprite (the interface kit's quad sprites derive from it).
#pragma once

#include "engine3d/math3d.h"

class Camera;
class SceneMesh;

class SceneSprite {
 public:
  virtual ~SceneSprite() = default;
  // The sprite's world matrix and size for this camera and frame.
  virtual void update(Camera& camera) = 0;
  // The position used for the sprite's visibility test.
  virtual D3DVECTOR offset_position(Camera& camera, float radius) = 0;
  virtual SceneMesh* plane() = 0;
  // The sprite's own world position.
  virtual D3DVECTOR world_position() const = 0;
  virtual float half_width() const = 0;
  virtual float half_height() const = 0;
  // Frees the sprite's mesh (keep_plane 1 keeps it); the owner deletes the sprite afterwards.
  virtual void destroy(int keep_plane) = 0;
};
