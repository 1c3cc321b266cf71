// Transforms under which world units are back-buffer pixels of the 1024 x 768 frame: x right,
// y down, depth z.
#pragma once

#include "platform/gpu/gpu.h"

inline GpuMatrix pixel_space_projection() {
  GpuMatrix proj;
  proj.m[0][0] = 2.0f / 1024.0f;
  proj.m[1][1] = -2.0f / 768.0f;
  proj.m[2][2] = 1.0f;
  proj.m[3][0] = -1.0f;
  proj.m[3][1] = 1.0f;
  proj.m[3][3] = 1.0f;
  return proj;
}

// Sets the pixel-space projection with identity view and world; answers the projection.
inline GpuMatrix use_pixel_space(GpuDevice* device) {
  const GpuMatrix proj = pixel_space_projection();
  const GpuMatrix id = GpuMatrix::identity();
  device->set_transform(D3DTS_PROJECTION, &proj);
  device->set_transform(D3DTS_VIEW, &id);
  device->set_transform(D3DTS_WORLD, &id);
  return proj;
}
