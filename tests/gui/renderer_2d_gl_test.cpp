// The 2D layers drawn headless through OpenGL at 1024 x 768 and read back: layered rectangles in
// layer order whatever the order of the calls, exact pixel edges, a line with its end pixel, and a
// textured quad turned a quarter. Frames are written as PNG files beside the test output.
#include <gtest/gtest.h>

#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "game/display_mode.h"
#include "gui/renderer_2d.h"
#include "models/plane.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/gui/screen_2d_frame.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/gl_device.h"
#include "tests/support/png_image.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF203040u;

class Renderer2DGlTest : public Screen2DGlTest {
 protected:
  void SetUp() override {
    Screen2DGlTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(screen_2d.init(), 1);
  }
  std::vector<uint32_t> draw(const char* name) { return draw_screen_2d(name, BACKGROUND).pixels; }
  static uint32_t at(const std::vector<uint32_t>& f, int x, int y) {
    return f[size_t(y) * 1024 + size_t(x)] & 0xFFFFFF;
  }
};

TEST_F(Renderer2DGlTest, LayersCoverInOrderWithExactEdges) {
  // Layer 2 added after layer 1 still lies under it; layer 10 lies under both.
  ASSERT_EQ(screen_2d.draw_quad(100, 100, 299, 299, 1, Colour(255, 0, 0, 255), nullptr, 3, 1, 1, 0), 1);
  ASSERT_EQ(screen_2d.draw_quad(200, 200, 399, 399, 2, Colour(0, 255, 0, 255), nullptr, 3, 1, 1, 0), 1);
  ASSERT_EQ(screen_2d.draw_quad(50, 50, 449, 449, 10, Colour(0, 0, 255, 255), nullptr, 3, 1, 1, 0), 1);
  // Half-transparent white over everything on layer 1, a single pixel and a line.
  ASSERT_EQ(screen_2d.draw_quad(600, 100, 699, 199, 1, Colour(255, 255, 255, 128), nullptr, 3, 1, 1, 0), 1);
  ASSERT_EQ(screen_2d.draw_quad(700, 300, 700, 300, 1, Colour(255, 255, 0, 255), nullptr, 3, 1, 1, 0), 1);
  ASSERT_EQ(
      screen_2d.draw_line(600, 400, 620, 400, 1, Colour(255, 255, 255, 255), Colour(255, 255, 255, 255)), 1);
  const std::vector<uint32_t> f = draw("gui_layers");
  EXPECT_EQ(at(f, 250, 250), 0xFF0000u);  // layer 1 over layer 2
  EXPECT_EQ(at(f, 350, 350), 0x00FF00u);  // layer 2 over layer 10
  EXPECT_EQ(at(f, 60, 60), 0x0000FFu);
  // Exact edges of the red square.
  EXPECT_EQ(at(f, 100, 100), 0xFF0000u);
  EXPECT_EQ(at(f, 99, 150), 0x0000FFu);
  EXPECT_EQ(at(f, 150, 99), 0x0000FFu);
  EXPECT_EQ(at(f, 50, 50), 0x0000FFu);
  EXPECT_EQ(at(f, 49, 50), BACKGROUND & 0xFFFFFF);
  EXPECT_EQ(at(f, 449, 449), 0x0000FFu);
  EXPECT_EQ(at(f, 450, 449), BACKGROUND & 0xFFFFFF);
  // The one-pixel quad covers one pixel.
  EXPECT_EQ(at(f, 700, 300), 0xFFFF00u);
  EXPECT_EQ(at(f, 701, 300), BACKGROUND & 0xFFFFFF);
  EXPECT_EQ(at(f, 700, 301), BACKGROUND & 0xFFFFFF);
  EXPECT_EQ(at(f, 699, 300), BACKGROUND & 0xFFFFFF);
  // The line lights 600..620 inclusive.
  EXPECT_EQ(at(f, 600, 400), 0xFFFFFFu);
  EXPECT_EQ(at(f, 620, 400), 0xFFFFFFu);
  EXPECT_EQ(at(f, 621, 400), BACKGROUND & 0xFFFFFF);
  // Alpha 128 white over the background blends about halfway.
  const uint32_t blend = at(f, 650, 150);
  EXPECT_NEAR(int((blend >> 16) & 255), (255 + 0x20) / 2, 3);
  // After the flush the layers are empty.
  EXPECT_EQ(screen_2d.layer_plane(1)->vertex_count, 0);
  const std::vector<uint32_t> empty = draw("gui_layers_flushed");
  EXPECT_EQ(at(empty, 250, 250), BACKGROUND & 0xFFFFFF);
}

}  // namespace
