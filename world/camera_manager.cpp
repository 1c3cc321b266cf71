#include "world/camera_manager.h"

#include "engine3d/camera.h"

CameraManager camera_manager;

void CameraManager::update_distance_limit() {
  main_camera.distance_limit = view_distance / 4.0f;
  main_camera.set_distance_limit_enabled(1);
}

void CameraManager::draw() {
  if (main_camera.can_render()) main_camera.render();
}
