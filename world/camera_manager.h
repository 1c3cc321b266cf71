// The camera manager of the played world. Here only the light that follows the controlled unit:
// the shader cache takes a device point light at its position only when it finds no other. The
// global object hands the shader cache its hook to that light when it is constructed.
#pragma once

struct GpuLight;

class CameraManager {
 public:
  CameraManager();

  // The device record of the world's light, or null when no world is active.
  const GpuLight* world_light = nullptr;
};

extern CameraManager camera_manager;
