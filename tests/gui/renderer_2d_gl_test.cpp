// The 2D layers drawn headless through OpenGL at 1024 x 768 and read back: layered rectangles in
// layer order whatever the order of the calls, exact pixel edges, a line with its end pixel, and a
// textured quad turned a quarter; what the cull before drawing leaves out changes no pixel. Frames
// are written as PNG files beside the test output.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/texture.h"
#include "engine3d/texture_2d.h"
#include "engine3d/texture_array.h"
#include "game/display_mode.h"
#include "gui/renderer_2d.h"
#include "models/plane.h"
#include "platform/d3dx/d3dx_texture.h"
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
  // An A8R8G8B8 texture filled by `texel` (x, y) -> 0xAARRGGBB.
  Texture* argb_texture(const char* name, int w, int h, const std::function<uint32_t(int, int)>& texel) {
    auto* t = static_cast<Texture2D*>(texture_array.new_texture_2d());
    t->set_name(name);
    EXPECT_EQ(t->create(w, h, 1, format_to_code(D3DFMT_A8R8G8B8)), 1);
    int32_t pitch = 0;
    uint8_t* bits = t->lock_level(0, nullptr, &pitch);
    EXPECT_NE(bits, nullptr);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(bits + y * pitch)[x] = texel(x, y);
    t->unlock_level(0);
    textures_.push_back(t);
    return t;
  }
  // A DXT5 texture of one colour whose 4 x 4 blocks take their alpha from `block` (bx, by): 0, 255,
  // or 1 for a block whose every texel lies between the end values 255 and 0 (about 218).
  Texture* dxt5_texture(const char* name, int w, int h, const std::function<int(int, int)>& block) {
    GpuTexture* g = nullptr;
    EXPECT_EQ(d3dx_create_texture(render_device.device, uint32_t(w), uint32_t(h), 1, 0, D3DFMT_DXT5,
                                  D3DPOOL_MANAGED, &g),
              D3D_OK);
    auto* t = static_cast<Texture2D*>(texture_array.new_texture_2d());
    t->set_name(name);
    t->attach_loaded(g, Texture::TWO_D);
    g->release();
    int32_t pitch = 0;
    uint8_t* bits = t->lock_level(0, nullptr, &pitch);
    EXPECT_NE(bits, nullptr);
    for (int by = 0; by < h / 4; ++by)
      for (int bx = 0; bx < w / 4; ++bx) {
        uint8_t* b = bits + by * pitch + bx * 16;
        const int a = block(bx, by);
        // Alpha end values and indices: every texel index 0 (a0), or index 2 between 255 and 0.
        static const uint8_t between[6] = {0x92, 0x24, 0x49, 0x92, 0x24, 0x49};
        b[0] = uint8_t(a == 1 ? 255 : a);
        b[1] = 0;
        if (a == 1)
          std::memcpy(b + 2, between, 6);
        else
          std::memset(b + 2, 0, 6);
        // Colour: one end value (a warm red), every index 0.
        b[8] = 0x00;
        b[9] = 0xF8 - uint8_t(bx % 8);
        b[10] = b[8];
        b[11] = b[9];
        std::memset(b + 12, 0, 4);
      }
    t->unlock_level(0);
    textures_.push_back(t);
    return t;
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

// Quads under opaque ones and over fully transparent texels are left out, or cut to the parts that
// show; every pixel comes out as it does when everything is drawn.
TEST_F(Renderer2DGlTest, CullLeavesEveryPixelAsItWas) {
  // Opaque left half, a translucent band, a fully transparent right quarter.
  Texture* a = argb_texture("CULL_A", 256, 256, [](int x, int y) {
    const uint32_t rgb = uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t((x + y) & 255);
    const uint32_t alpha = x < 128 ? 255u : x < 192 ? 128u : 0u;
    return alpha << 24 | rgb;
  });
  // Opaque, transparent and mixed blocks in stripes.
  Texture* d = dxt5_texture("CULL_D", 128, 128, [](int bx, int by) {
    return (bx / 4 + by / 8) % 3 == 0 ? 255 : (bx / 4 + by / 8) % 3 == 1 ? 0 : 1;
  });
  const Colour white(255, 255, 255, 255);
  auto fill = [&] {
    // Layer 10, drawn first: an opaque backdrop, then pictures over it.
    screen_2d.draw_quad(0, 0, 1023, 767, 10, Colour(10, 20, 30, 255), nullptr, 3, 1, 1, 0);
    screen_2d.draw_texture(0, 0, 10, a, white, 0, 0, 0);
    screen_2d.draw_texture(300, 37, 10, a, white, 0, 2, 0, 64, 32, 223, 191);               // a part of it
    screen_2d.draw_quad(600, 10, 999, 409, 10, white, a, 3, 0, 0, 0);                       // scaled
    screen_2d.draw_texture(700, 450, 10, a, white, 0, 0, 0, -1, -1, -1, -1, 1);             // turned
    screen_2d.draw_quad(20, 600, 500, 700, 10, Colour(255, 0, 0, 0), nullptr, 3, 1, 1, 0);  // alpha 0
    // Layer 5: the block texture, an additive quad, a quad half off the screen.
    screen_2d.draw_texture(90, 290, 5, d, white, 0, 0, 0);
    screen_2d.draw_quad(150, 100, 405, 355, 5, Colour(255, 255, 255, 200), a, 4, 0, 0, 0);
    screen_2d.draw_texture(-100, 650, 5, a, white, 0, 0, 0);
    screen_2d.draw_texture(900, -60, 5, d, white, 0, 0, 0);
    // Layer 1, drawn last: opaque pieces over everything, a line and a point.
    screen_2d.draw_texture(40, 40, 1, a, white, 0, 0, 0, 0, 0, 127, 255);
    screen_2d.draw_quad(520, 420, 1023, 767, 1, Colour(0, 80, 0, 255), nullptr, 3, 1, 1, 0);
    screen_2d.draw_line(10, 500, 600, 520, 1, white, white);
    screen_2d.draw_point(5, 5, 1, white);
  };
  screen_2d.cull_hidden = false;
  fill();
  const std::vector<uint32_t> all = draw("gui_cull_off");
  EXPECT_EQ(screen_2d.pixels_left_out, 0);
  screen_2d.cull_hidden = true;
  fill();
  const std::vector<uint32_t> culled = draw("gui_cull_on");
  // Most of the backdrop and of the pictures on layer 10 is hidden or transparent.
  EXPECT_GT(screen_2d.pixels_left_out, 1024 * 768 / 2);
  size_t differing = 0;
  for (size_t i = 0; i < all.size(); ++i) differing += all[i] != culled[i];
  EXPECT_EQ(differing, 0u);
}

}  // namespace
