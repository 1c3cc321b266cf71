// The cloud layer of the sky (global `cloud_layer`).
// Until its subsystem fills it in, no cloud layer is enabled and none is drawn.
#pragma once

class Camera;

class CloudLayer {
 public:
  bool is_enabled() const { return false; }
  // Draws the clouds into a view: flag 1 before the sectors, 2 after them.
  void draw(Camera& /*camera*/, int /*flag*/) {}
};

extern CloudLayer cloud_layer;
