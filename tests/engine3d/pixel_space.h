// Transforms under which world units are back-buffer pixels of the 1024 x 768 frame: x right,
// y down, depth z.
#pragma once

#include <cstring>
#include <vector>

#include "platform/d3d_types.h"
#include "platform/gpu/gpu.h"
#include "tests/support/test_support.h"

// The engine's matrix as the device takes it.
inline GpuMatrix gpu_matrix(const D3DMATRIX& m) {
  GpuMatrix g;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) g.m[r][c] = m.m[r][c];
  return g;
}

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

// The image last presented (1024 x 768 unless the back buffer was made another size), top row
// first, as 0xAARRGGBB.
inline std::vector<uint32_t> read_front(GpuDevice* device, int width = 1024, int height = 768) {
  GpuSurface* s = nullptr;
  EXPECT_EQ(device->create_image_surface(uint32_t(width), uint32_t(height), D3DFMT_A8R8G8B8, &s), D3D_OK);
  EXPECT_EQ(device->get_front_buffer(s), D3D_OK);
  GpuLockedRect r;
  EXPECT_EQ(s->lock_rect(&r, nullptr, D3DLOCK_READONLY), D3D_OK);
  std::vector<uint32_t> px(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(&px[size_t(y) * size_t(width)], static_cast<uint8_t*>(r.bits) + y * r.pitch,
                size_t(width) * 4);
  s->unlock_rect();
  s->release();
  return px;
}
