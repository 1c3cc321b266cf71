// The free camera looking at a point from the south, at a distance and pitch (positive looks down).
#pragma once

#include "engine3d/camera.h"
#include "world/camera_manager.h"

inline void free_camera_look_at(const D3DVECTOR& at, float distance, float pitch) {
  CameraView v;
  v.target = at;
  v.heading = 1.5708f;
  v.pitch = pitch;
  v.distance = distance;
  camera_manager.camera(CameraManager::FREE_MODE).start(v, v, 0);
  main_camera.set_view(v);
}
