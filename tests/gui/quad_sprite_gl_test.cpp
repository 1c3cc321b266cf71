// Drawn headless through OpenGL at 1024 x 768 and read back: an interface bitmap turned by its
// table row and by the call, on the 2D layers; and a label sprite in a 3D scene, built from glyph
// quads, facing the camera from two sides (read left to right and upright both times). Frames are
// written as PNG files beside the test output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/texture_2d.h"
#include "engine3d/texture_array.h"
#include "foundation/mem.h"
#include "game/display_mode.h"
#include "gui/bmp_res.h"
#include "gui/quad_sprite.h"
#include "gui/renderer_2d.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/gui/bmp_rows.h"
#include "tests/gui/screen_2d_frame.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/gl_device.h"
#include "tests/support/one_sector_scene.h"
#include "tests/support/png_image.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF203040u;
constexpr uint32_t RED = 0xFFE02020u, GREEN = 0xFF20C040u, BLUE = 0xFF2040E0u, YELLOW = 0xFFE0D020u;

uint32_t rgb(uint32_t c) {
  return c & 0xFFFFFFu;
}

class QuadSpriteGlTest : public Screen2DGlTest {
 protected:
  // A named A8R8G8B8 texture filled by `texel` (x, y) -> 0xAARRGGBB.
  template <class F>
  Texture* texture(const char* name, int w, int h, F texel) {
    auto* t = static_cast<Texture2D*>(texture_array.new_texture_2d());
    t->set_name(name);
    EXPECT_EQ(t->create(w, h, 1, format_to_code(D3DFMT_A8R8G8B8)), 1);
    GpuLockedRect r;
    EXPECT_EQ(t->texture->lock_rect(0, &r, nullptr, 0), D3D_OK);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch)[x] = texel(x, y);
    t->texture->unlock_rect(0);
    textures_.push_back(t);
    return t;
  }
  static PngImage read_back(const char* name) {
    PngImage image{1024, 768, read_front(render_device.device)};
    save_test_frame(name, image);
    return image;
  }
};

// The picture's row turns it a quarter anticlockwise: a 20 x 10 source stands 10 x 20 on the screen
// and its top-left pixel shows the source's top-right texel. The call's own turn adds to it.
TEST_F(QuadSpriteGlTest, ANamedBitmapTurnedByItsRowAndTheCall) {
  ASSERT_EQ(screen_2d.init(), 1);
  // The picture (8, 4)-(27, 13): quadrants red, green (top right), blue, yellow (bottom right).
  texture("GL_TURNED", 64, 32, [](int x, int y) {
    const bool right = x >= 18, bottom = y >= 9;
    return bottom ? (right ? YELLOW : BLUE) : (right ? GREEN : RED);
  });
  BmpRes res;
  fill_bmp_res(res, {{"TURNED", "GL_TURNED", 8, 4, 27, 13, 1}});
  const Colour white(255, 255, 255, 255);
  // Natural size at (100, 100); stretched to 200 x 400 at (300, 100); turned once more at (600, 100).
  ASSERT_EQ(screen_2d.draw_bitmap(100, 100, 5, "turned", &res, white, 3, 0, 0, 0), 1);
  ASSERT_EQ(
      screen_2d.draw_bitmap(300, 100, 5, "TURNED", &res, white, 3, 0, 0, 0, -1, -1, -1, -1, 0, 499, 499), 1);
  ASSERT_EQ(screen_2d.draw_bitmap(600, 100, 5, "Turned", &res, white, 3, 0, 0, 0, -1, -1, -1, -1, 1), 1);
  const PngImage f = draw_screen_2d("gui_turned_bitmap", BACKGROUND);

  // Natural size: 10 wide, 20 high, every corner pixel exact.
  EXPECT_EQ(rgb(f.at(100, 100)), rgb(GREEN));
  EXPECT_EQ(rgb(f.at(109, 100)), rgb(YELLOW));
  EXPECT_EQ(rgb(f.at(100, 119)), rgb(RED));
  EXPECT_EQ(rgb(f.at(109, 119)), rgb(BLUE));
  EXPECT_EQ(rgb(f.at(110, 100)), rgb(BACKGROUND));
  EXPECT_EQ(rgb(f.at(100, 120)), rgb(BACKGROUND));
  EXPECT_EQ(rgb(f.at(99, 100)), rgb(BACKGROUND));
  EXPECT_EQ(rgb(f.at(100, 99)), rgb(BACKGROUND));
  // Stretched: the same quadrants, large.
  EXPECT_EQ(rgb(f.at(350, 200)), rgb(GREEN));
  EXPECT_EQ(rgb(f.at(450, 200)), rgb(YELLOW));
  EXPECT_EQ(rgb(f.at(350, 400)), rgb(RED));
  EXPECT_EQ(rgb(f.at(450, 400)), rgb(BLUE));
  EXPECT_EQ(rgb(f.at(499, 499)), rgb(BLUE));
  EXPECT_EQ(rgb(f.at(500, 499)), rgb(BACKGROUND));
  // Two turns: upside down, 20 wide and 10 high.
  EXPECT_EQ(rgb(f.at(600, 100)), rgb(YELLOW));
  EXPECT_EQ(rgb(f.at(619, 100)), rgb(BLUE));
  EXPECT_EQ(rgb(f.at(600, 109)), rgb(GREEN));
  EXPECT_EQ(rgb(f.at(619, 109)), rgb(RED));
  EXPECT_EQ(rgb(f.at(620, 105)), rgb(BACKGROUND));
  EXPECT_EQ(rgb(f.at(610, 110)), rgb(BACKGROUND));
}

// A rectangle without texture shows its vertex colour and alpha whatever its first two codes say
// (the help box's grey backing is drawn with codes 0, 0, 0).
TEST_F(QuadSpriteGlTest, PlainRectanglesTakeTheVertexColourWhateverTheCodes) {
  ASSERT_EQ(screen_2d.init(), 1);
  const int16_t codes[][3] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 2, 1}, {1, 2, 0}, {3, 3, 1}, {4, 0, 0}};
  const Colour grey(200, 200, 200, 204);
  int16_t x = 50;
  for (const auto& c : codes) {
    ASSERT_EQ(screen_2d.draw_quad(x, 300, int16_t(x + 39), 339, 4, grey, nullptr, 3, c[0], c[1], c[2]), 1);
    x = int16_t(x + 60);
  }
  const PngImage f = draw_screen_2d("gui_plain_rectangles", BACKGROUND);
  // 200 x 0.8 over the background x 0.2, channel by channel.
  const int want[3] = {200 * 204 / 255 + 0x20 * 51 / 255, 200 * 204 / 255 + 0x30 * 51 / 255,
                       200 * 204 / 255 + 0x40 * 51 / 255};
  x = 50;
  for (const auto& c : codes) {
    const uint32_t got = f.at(x + 20, 320);
    const std::string what = std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
    EXPECT_NEAR(int((got >> 16) & 255), want[0], 3) << what;
    EXPECT_NEAR(int((got >> 8) & 255), want[1], 3) << what;
    EXPECT_NEAR(int(got & 255), want[2], 3) << what;
    x = int16_t(x + 60);
  }
}

// A label in the world: a red glyph and, right of it, a green glyph half as high (its lower half
// transparent), centred and sized in world units, and a life bar under it, both facing the camera
// from two sides.
TEST_F(QuadSpriteGlTest, ALabelFacesTheCamera) {
  Texture* glyphs = texture("GL_GLYPHS", 32, 16, [](int x, int y) {
    if (x < 16) return RED;
    return y < 8 ? GREEN : 0x00000000u;
  });
  Scene scene;
  one_sector_scene(scene, {-1000, -1000, -1000}, {1000, 1000, 1000});

  const D3DVECTOR at{200, -100, 96};
  QuadSprite label;
  // The unit quad's own material is left out of every pass: only the text is drawn.
  label.create(at.x, at.y, at.z, 1, 1, nullptr, 0, Colour(255, 255, 255, 255), 0, 0, 0, 0, 3, 1, 0);
  const int32_t m = label.set_rect(0, 0, 15, 15, Colour(255, 255, 255, 255), glyphs, 0, 0, 15, 15, 0, 0);
  ASSERT_GE(m, 0);
  ASSERT_EQ(label.add_rect(16, 0, 31, 15, Colour(255, 255, 255, 255), glyphs, m, 16, 0, 31, 15, 0), m);
  label.centre();
  // 33 x 17 pixels with the added 1, two world units a pixel.
  label.set_width(66);
  label.set_height(34);
  scene.add_sprite(&label);
  // A life bar under it: a named texture on the unit quad, 64 x 16 world units, its quadrants red,
  // green (top right), blue and yellow (bottom right).
  texture("LifeBarre", 32, 8, [](int x, int y) {
    const bool right = x >= 16, bottom = y >= 4;
    return bottom ? (right ? YELLOW : BLUE) : (right ? GREEN : RED);
  });
  const D3DVECTOR bar_at = at + D3DVECTOR{0, 0, -60};
  QuadSprite bar;
  bar.create(bar_at.x, bar_at.y, bar_at.z, 64, 16, "LifeBarre", 0, Colour(255, 255, 255, 255), 0, 0, 0, 0, 6,
             0x20000, 1);
  scene.add_sprite(&bar);

  Camera camera;
  camera.init();
  camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
  camera.set_scene(&scene);
  camera.set_clear(1, 1, BACKGROUND);
  struct View {
    const char* frame;
    float heading, pitch, roll;
  };
  const View views[] = {{"gui_label_front", 0.5f, 0.3f, 0.0f}, {"gui_label_behind", 3.6f, -0.2f, 0.25f}};
  for (const View& v : views) {
    CameraView view;
    view.target = at;
    view.heading = v.heading;
    view.pitch = v.pitch;
    view.roll = v.roll;
    view.distance = 300;
    camera.set_view(view);
    camera.render();
    render_device.present();
    const PngImage f = read_back(v.frame);
    // The label's own axes: right and up of the screen.
    const D3DMATRIX& d = camera.get_world_matrix();
    const D3DVECTOR right{d.m[0][0], d.m[0][1], d.m[0][2]}, up{-d.m[1][0], -d.m[1][1], -d.m[1][2]};
    auto colour_near = [&](const D3DVECTOR& centre, float r, float u) {
      int32_t x = -1, y = -1;
      EXPECT_TRUE(camera.project_point(centre + right * r + up * u, x, y, nullptr)) << v.frame;
      return x < 0 ? 0u : rgb(f.at(x, y));
    };
    auto colour_at = [&](float r, float u) { return colour_near(at, r, u); };
    // Red on the left, green on the upper right, the transparent lower right and around it empty.
    EXPECT_EQ(colour_at(-17, -1), rgb(RED)) << v.frame;
    EXPECT_EQ(colour_at(-30, 12), rgb(RED)) << v.frame;
    EXPECT_EQ(colour_at(15, 7), rgb(GREEN)) << v.frame;
    EXPECT_EQ(colour_at(28, 12), rgb(GREEN)) << v.frame;
    EXPECT_EQ(colour_at(15, -9), rgb(BACKGROUND)) << v.frame;
    EXPECT_EQ(colour_at(-17, 25), rgb(BACKGROUND)) << v.frame;
    EXPECT_EQ(colour_at(-45, 0), rgb(BACKGROUND)) << v.frame;
    // The bar: the texture upright and unmirrored, its size in world units.
    auto bar_colour = [&](float r, float u) { return colour_near(bar_at, r, u); };
    EXPECT_EQ(bar_colour(-20, 4), rgb(RED)) << v.frame;
    EXPECT_EQ(bar_colour(20, 4), rgb(GREEN)) << v.frame;
    EXPECT_EQ(bar_colour(-20, -4), rgb(BLUE)) << v.frame;
    EXPECT_EQ(bar_colour(20, -4), rgb(YELLOW)) << v.frame;
    EXPECT_EQ(bar_colour(36, 0), rgb(BACKGROUND)) << v.frame;
    EXPECT_EQ(bar_colour(0, 10), rgb(BACKGROUND)) << v.frame;
  }
  scene.remove_sprite(&bar);
  bar.destroy(0);
  scene.remove_sprite(&label);
  label.destroy(0);
  camera.deinit();
}

}  // namespace
