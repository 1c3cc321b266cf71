// The 2D layers drawn over a cleared OpenGL frame and read back, for the pixel tests.
#pragma once

#include <cstdint>
#include <string>

#include "engine3d/render_device.h"
#include "gui/renderer_2d.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/support/png_image.h"

// Clears the 1024 x 768 frame to `background`, draws the layers over it, presents it and answers
// it; the frame is kept as <test-frames>/<name>.png.
inline PngImage draw_screen_2d(const std::string& name, uint32_t background) {
  GpuDevice* device = render_device.device;
  device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
  screen_2d.render();
  render_device.present();
  PngImage frame{1024, 768, read_front(device)};
  save_test_frame(name, frame);
  return frame;
}
