// The camera manager of the played world. Here: the light that follows the controlled unit (the
// shader cache takes a device point light at its position only when it finds no other), the view distance
// that limits how far actors are drawn, and the world's draw through `main_camera`.
#pragma once

struct GpuLight;

class CameraManager {
 public:
  // The main camera's distance limit follows the view distance (a quarter of it) and is turned on.
  void update_distance_limit();
  // Draws the world through the main camera when it can draw.
  void draw();

  // The device record of the world's light, or null when no world is active.
  const GpuLight* world_light = nullptr;
  // The far clip in use.
  float view_distance = 4096.0f;
};

extern CameraManager camera_manager;
