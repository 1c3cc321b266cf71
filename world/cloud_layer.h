// The cloud layers of the sky (global `cloud_layer`): two flat 42 x 42 vertex meshes, 20 and 50
// units above the eye, whose edges fade to transparent. Built from the day file's two cloud
// textures when the device has the scattering shader, drawn over the scattering sky only.
#pragma once

#include <string>

#include "engine3d/math3d.h"

class Camera;
class Plane;

class CloudLayer {
 public:
  static constexpr int GRID = 42;

  CloudLayer() = default;
  ~CloudLayer() { free(); }
  CloudLayer(const CloudLayer&) = delete;
  CloudLayer& operator=(const CloudLayer&) = delete;

  // The old meshes go first; nothing is built without the scattering shader unless `force`.
  void build(const std::string& first_texture, const std::string& second_texture, bool force = false);
  void free();
  bool is_built() const { return built_ != 0; }
  bool is_enabled() const { return is_built(); }
  void follow_camera(Camera& camera);
  // Pass 1 only, and only over the scattering sky (its first material's code 16).
  void draw(Camera& camera, int pass);

  Plane* layer(int i) const { return layers_[i]; }
  D3DVECTOR camera_position{0.0f, 0.0f, 0.0f};

 private:
  Plane* layers_[2] = {};
  unsigned char built_ = 0;
};

extern CloudLayer cloud_layer;
