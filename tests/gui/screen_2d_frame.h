// The 2D pixel tests: a 1024 x 768 display on the OpenGL render device, and the 2D layers drawn
// over a cleared frame and read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "game/display_mode.h"
#include "gui/renderer_2d.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/support/gl_device.h"
#include "tests/support/png_image.h"

// The display set to 1024 x 768 over the render device; the textures in `textures_` are released
// and the display restored after each test.
class Screen2DGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = display_mode;
    display_mode.width = 1024;
    display_mode.height = 768;
    ASSERT_NO_FATAL_FAILURE(create_gl_render_device());
  }
  void TearDown() override {
    screen_2d.deinit();
    for (uint32_t s = 0; s < 8; ++s) render_device.device->set_texture(s, nullptr);
    for (Texture* t : textures_) texture_array.release(t);
    render_device.release();
    display_mode = saved_;
  }

  DisplayMode saved_;
  std::vector<Texture*> textures_;
};

// Clears the frame (the back buffer's size) to `background`, draws the layers over it, presents it
// and answers it; the frame is kept as <test-frames>/<name>.png.
inline PngImage draw_screen_2d(const std::string& name, uint32_t background) {
  GpuDevice* device = render_device.device;
  device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
  screen_2d.render();
  render_device.present();
  const int width = render_device.present_params.back_buffer_width
                        ? int(render_device.present_params.back_buffer_width)
                        : 1024;
  const int height = render_device.present_params.back_buffer_height
                         ? int(render_device.present_params.back_buffer_height)
                         : 768;
  PngImage frame{width, height, read_front(device, width, height)};
  save_test_frame(name, frame);
  return frame;
}
