#include "world/camera_manager.h"

#include "engine3d/shader_cache.h"

CameraManager camera_manager;

CameraManager::CameraManager() {
  if (this == &camera_manager) world_light_hook = [] { return camera_manager.world_light; };
}
