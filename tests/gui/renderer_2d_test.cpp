// The 2D layers without a device: what each drawing call appends to its layer's plane, the pixel
// and line-end rules, quarter turns, material sharing, the limits and the 640 x 480 scaling.
#include "gui/renderer_2d.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "foundation/mem.h"
#include "game/display_mode.h"
#include "gui/bmp_res.h"
#include "models/plane.h"
#include "tests/gui/bmp_rows.h"
#include "tests/gui/screen_2d_fixture.h"
#include "tests/support/test_support.h"

namespace {

const Colour OPAQUE_WHITE(255, 255, 255, 255);
// Channel order is red, green, blue, alpha; in a vertex this becomes 0xFFFF0000, with alpha in the
// top byte.
const Colour RED(255, 0, 0, 255);

// The tests draw through screen_2d and then read the layer planes directly, so they check
// vertices, triangles and materials rather than pixels.
class Renderer2DTest : public Screen2DTest {
 protected:
  // Dereferences without a check, so n must be 1 to 10; layer_plane returns null outside that
  // range.
  static Plane& layer(int n) { return *screen_2d.layer_plane(n); }
  // The cast relies on the layers having vertex format 4, which the first test checks. The newest
  // primitive is at the end of the array, so index 0 belongs to the first call since the last
  // clear.
  static const Vertex24* vertices(int n) {
    return reinterpret_cast<const Vertex24*>(layer(n).get_vertices(nullptr));
  }
};

TEST_F(Renderer2DTest, TenLayersStartEmpty) {
  for (int n = 1; n <= 10; ++n) {
    ASSERT_NE(screen_2d.layer_plane(n), nullptr);
    EXPECT_EQ(layer(n).vertex_count, 0);
    EXPECT_EQ(layer(n).vertex_format, 4);
  }
  // Layer numbers start at 1, so 0 is as invalid as 11. Drawing to such a layer returns 0.
  EXPECT_EQ(screen_2d.layer_plane(0), nullptr);
  EXPECT_EQ(screen_2d.layer_plane(11), nullptr);
  EXPECT_EQ(screen_2d.draw_quad(0, 0, 1, 1, 11, OPAQUE_WHITE, nullptr, 3, 1, 1, 0), 0);
}

TEST_F(Renderer2DTest, QuadsCoverTheirPixelsWithHalfPixelEdges) {
  struct Case {
    int16_t x1, y1, x2, y2;
    float left, top, right, bottom;
  } cases[] = {
      {0, 0, 0, 0, -512.5f, -384.5f, -511.5f, -383.5f},     // one pixel
      {0, 0, 1023, 767, -512.5f, -384.5f, 511.5f, 383.5f},  // the whole screen, no more
      {10, 20, 29, 29, -502.5f, -364.5f, -482.5f, -354.5f},
  };
  for (const Case& c : cases) {
    // Empties the plane so that vertices 0 to 3 and the first two triangles belong to this case.
    screen_2d.clear_layers();
    ASSERT_EQ(screen_2d.draw_quad(c.x1, c.y1, c.x2, c.y2, 3, RED, nullptr, 3, 1, 1, 0), 1);
    const Vertex24* v = vertices(3);
    EXPECT_FLOAT_EQ(v[0].position.x, c.left);
    EXPECT_FLOAT_EQ(v[0].position.y, c.top);
    EXPECT_FLOAT_EQ(v[2].position.x, c.right);
    EXPECT_FLOAT_EQ(v[2].position.y, c.bottom);
    EXPECT_FLOAT_EQ(v[1].position.x, c.right);
    EXPECT_FLOAT_EQ(v[3].position.y, c.bottom);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].diffuse, 0xFFFF0000u);
    EXPECT_EQ(layer(3).triangle_count, 2);
    // Corners run top-left, top-right, bottom-right, bottom-left. The two triangles 0, 3, 1 and 1,
    // 3, 2 share the diagonal 1-3 and wind the same way.
    const uint16_t* t = layer(3).triangles;
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 3);
    EXPECT_EQ(t[2], 1);
    EXPECT_EQ(t[3], 1);
    EXPECT_EQ(t[4], 3);
    EXPECT_EQ(t[5], 2);
  }
}

TEST_F(Renderer2DTest, ALineLeavesItsEndPixelToAnAddedPoint) {
  ASSERT_EQ(screen_2d.draw_line(10, 10, 20, 10, 1, OPAQUE_WHITE, RED), 1);
  Plane& p = layer(1);
  // One call appends two primitives: a point with one vertex and a line with two. Each takes one
  // entry in the triangle list.
  ASSERT_EQ(p.vertex_count, 3);
  ASSERT_EQ(p.triangle_count, 2);
  const Vertex24* v = vertices(1);
  // The point at the end comes first, without the half-pixel shift, in the end colour.
  EXPECT_FLOAT_EQ(v[0].position.x, 20.0f - 512.0f);
  EXPECT_FLOAT_EQ(v[0].position.y, 10.0f - 384.0f);
  EXPECT_EQ(v[0].diffuse, 0xFFFF0000u);
  EXPECT_FLOAT_EQ(v[1].position.x, 10.0f - 512.0f);
  EXPECT_FLOAT_EQ(v[2].position.x, 20.0f - 512.0f);
  EXPECT_EQ(v[1].diffuse, 0xFFFFFFFFu);
  // Points and lines share the material of the plain primitives.
  EXPECT_EQ(p.material_count, 1);
  EXPECT_EQ(p.material(0).render_mode, 3u);
  EXPECT_EQ(p.material(0).stage_mode, 0x10000u);
  EXPECT_EQ(p.material(0).state_c, 1u);
  EXPECT_EQ(p.material(0).pass, 2);
}

// Corners move outwards by half a pixel, towards the side of the triangle they lie on: the left 0
// becomes -0.5 and the right 10 becomes 10.5. The indices are stored as 0, 2, 1, which gives this
// triangle the same winding as the two halves of a quad.
TEST_F(Renderer2DTest, TrianglesWidenToTheirEdgePixels) {
  ASSERT_EQ(screen_2d.draw_triangle(0, 0, 10, 0, 10, 10, 2, OPAQUE_WHITE, OPAQUE_WHITE, OPAQUE_WHITE), 1);
  const Vertex24* v = vertices(2);
  EXPECT_FLOAT_EQ(v[0].position.x, -0.5f - 512.0f);
  EXPECT_FLOAT_EQ(v[0].position.y, -0.5f - 384.0f);
  EXPECT_FLOAT_EQ(v[1].position.x, 10.5f - 512.0f);
  EXPECT_FLOAT_EQ(v[2].position.y, 10.5f - 384.0f);
  const uint16_t* t = layer(2).triangles;
  EXPECT_EQ(t[1], 2);
  EXPECT_EQ(t[2], 1);
}

// The source is 20 x 10 pixels of a 40 x 20 texture, so u and v both run from 0 to 0.5. Each turn
// moves the top-left vertex on to the next source corner: top-left, top-right, bottom-right,
// bottom-left. Turns wrap after four, so 5 gives the same result as 1.
TEST_F(Renderer2DTest, QuarterTurnsRotateTheTextureCorners) {
  Texture* tex = texture("T2D_TURN", 40, 20);
  struct Case {
    int16_t turns;
    float u0, v0;  // texture corner at the top-left vertex
  } cases[] = {{0, 0.0f, 0.0f}, {1, 0.5f, 0.0f}, {2, 0.5f, 0.5f}, {3, 0.0f, 0.5f}, {5, 0.5f, 0.0f}};
  for (const Case& c : cases) {
    screen_2d.clear_layers();
    // draw_quad takes its target size from the caller, so the 10 x 20 shape is given here;
    // draw_texture below swaps the sides itself.
    ASSERT_EQ(screen_2d.draw_quad(0, 0, 9, 19, 1, OPAQUE_WHITE, tex, 3, 0, 0, 0, 0, 0, 19, 9, c.turns), 1);
    const Vertex24* v = vertices(1);
    EXPECT_FLOAT_EQ(v[0].tex.u, c.u0) << c.turns;
    EXPECT_FLOAT_EQ(v[0].tex.v, c.v0) << c.turns;
  }
  // One turn: a 20 x 10 picture stands 10 x 20 and its top-left shows the source's top-right.
  screen_2d.clear_layers();
  ASSERT_EQ(screen_2d.draw_texture(100, 100, 1, tex, OPAQUE_WHITE, 0, 0, 0, 0, 0, 19, 9, 1), 1);
  const Vertex24* v = vertices(1);
  EXPECT_FLOAT_EQ(v[2].position.x - v[0].position.x, 10.0f);
  EXPECT_FLOAT_EQ(v[2].position.y - v[0].position.y, 20.0f);
  EXPECT_FLOAT_EQ(v[0].tex.u, 20.0f / 40.0f);
  EXPECT_FLOAT_EQ(v[0].tex.v, 0.0f);
}

// The first code fills the low digit of the stage mode and the second the digit worth 16. Code 0
// is stored as 2, and a second code of 2 as 0, while 1, 3 and 4 keep their value. So codes 0, 2
// give 0x10000 + 2 + 16 * 0. A third code of 0 sets state_c to 1; 1 and 2 set it to 0.
TEST_F(Renderer2DTest, CodesAndBlendModesMakeTheMaterial) {
  Texture* tex = texture("T2D_CODES", 16, 16);
  struct Case {
    uint32_t blend;
    int16_t c1, c2, c3;
    uint32_t stage, filter;
  } cases[] = {
      {3, 0, 0, 0, 0x10000u + 2 + 16 * 2, 1},  // the bitmap unchanged
      {3, 0, 2, 0, 0x10000u + 2 + 16 * 0, 1},  // faded by the colour's alpha
      {3, 0, 2, 1, 0x10000u + 2 + 16 * 0, 0},  // and smoothly scaled
      {3, 1, 1, 0, 0x10000u + 1 + 16 * 1, 1},  // plain colour
      {3, 1, 2, 0, 0x10000u + 1 + 16 * 0, 1},  // text
      {4, 3, 4, 2, 0x10000u + 3 + 16 * 4, 0},  // additive, modulate x 2 and x 4
  };
  for (const Case& c : cases) {
    screen_2d.clear_layers();
    ASSERT_EQ(screen_2d.draw_quad(0, 0, 5, 5, 4, OPAQUE_WHITE, tex, c.blend, c.c1, c.c2, c.c3), 1);
    const Material& m = layer(4).material(0);
    EXPECT_EQ(m.render_mode, c.blend);
    EXPECT_EQ(m.stage_mode, c.stage);
    EXPECT_EQ(m.state_c, c.filter);
    EXPECT_EQ(m.pass, 2);
    EXPECT_EQ(m.textures[0], tex);
  }
  screen_2d.clear_layers();
  // Clearing gives back the reference held by the layer's material, leaving the caller's own.
  EXPECT_EQ(tex->ref_count, 1);
}

TEST_F(Renderer2DTest, EqualNeighboursShareOneMaterial) {
  Texture* tex = texture("T2D_SHARE", 16, 16);
  ASSERT_EQ(screen_2d.draw_texture(0, 0, 5, tex, OPAQUE_WHITE, 0, 0, 0), 1);
  ASSERT_EQ(screen_2d.draw_texture(20, 0, 5, tex, OPAQUE_WHITE, 0, 0, 0), 1);
  EXPECT_EQ(layer(5).material_count, 1);
  EXPECT_EQ(tex->ref_count, 2);  // the caller's and the plane's copy
  ASSERT_EQ(screen_2d.draw_quad(0, 0, 5, 5, 5, OPAQUE_WHITE, nullptr, 3, 1, 1, 0), 1);
  ASSERT_EQ(screen_2d.draw_texture(40, 0, 5, tex, OPAQUE_WHITE, 0, 0, 0), 1);
  // An equal material is reused only when it is the latest one. Picture, plain quad, picture makes
  // materials 0, 1 and 2, although 0 and 2 are equal.
  EXPECT_EQ(layer(5).material_count, 3);
  EXPECT_EQ(layer(5).triangle_materials[layer(5).triangle_count - 1], 2);
}

// A layer holds 4096 vertices. A primitive that doesn't fit returns 0 and leaves the count as it
// was, so no partial quad remains.
TEST_F(Renderer2DTest, LimitsRefuseWholePrimitivesUntilTheNextFlush) {
  for (int i = 0; i < 1023; ++i)
    ASSERT_EQ(screen_2d.draw_quad(0, 0, 0, 0, 6, OPAQUE_WHITE, nullptr, 3, 1, 1, 0), 1);
  ASSERT_EQ(layer(6).vertex_count, 4092);
  ASSERT_EQ(screen_2d.draw_point(0, 0, 6, OPAQUE_WHITE), 1);  // 4093 used
  // Four more vertices would make 4097. The line below needs three, one for its point and two for
  // itself, and lands exactly on 4096.
  EXPECT_EQ(screen_2d.draw_quad(0, 0, 0, 0, 6, OPAQUE_WHITE, nullptr, 3, 1, 1, 0), 0);
  EXPECT_EQ(layer(6).vertex_count, 4093);
  EXPECT_EQ(screen_2d.draw_line(0, 0, 5, 5, 6, OPAQUE_WHITE, OPAQUE_WHITE),
            1);  // its point fits, then the line
  EXPECT_EQ(layer(6).vertex_count, 4096);
  EXPECT_EQ(screen_2d.draw_point(1, 1, 6, OPAQUE_WHITE), 0);
  // Other layers are untouched by a full one.
  EXPECT_EQ(screen_2d.draw_point(1, 1, 7, OPAQUE_WHITE), 1);
  screen_2d.clear_layers();
  EXPECT_EQ(layer(6).vertex_count, 0);
  EXPECT_EQ(screen_2d.draw_quad(0, 0, 0, 0, 6, OPAQUE_WHITE, nullptr, 3, 1, 1, 0), 1);

  // Points fill the vertices one by one.
  screen_2d.clear_layers();
  // Each point also takes a triangle entry, so this needs room for 4096 of those as well.
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(screen_2d.draw_point(0, 0, 8, OPAQUE_WHITE), 1);
  EXPECT_EQ(screen_2d.draw_point(0, 0, 8, OPAQUE_WHITE), 0);
}

// Counts how often each pixel of the 10 x 10 square is covered by the four quads of the frame.
// Overlapping corners would count 2, and a translucent frame would blend twice there.
TEST_F(Renderer2DTest, FramesCoverTheBorderOnce) {
  ASSERT_EQ(screen_2d.draw_frame(10, 10, 19, 19, 1, OPAQUE_WHITE, 2, nullptr, 1, 1, 0), 1);
  const Vertex24* v = vertices(1);
  int covered[10][10] = {};
  for (int q = 0; q < 4; ++q) {
    // Undoes the half-pixel edges to get inclusive pixels back: -502.5 + 512.5 is 10, and on the
    // right -492.5 + 511.5 is 19.
    const int x1 = int(v[q * 4].position.x + 512.5f), y1 = int(v[q * 4].position.y + 384.5f);
    const int x2 = int(v[q * 4 + 2].position.x + 511.5f), y2 = int(v[q * 4 + 2].position.y + 383.5f);
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) ++covered[y - 10][x - 10];
  }
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // With a width of 2 the border is offsets 0, 1, 8 and 9 on each axis.
      const bool border = x < 2 || y < 2 || x > 7 || y > 7;
      EXPECT_EQ(covered[y][x], border ? 1 : 0) << x << "," << y;
    }
}

TEST_F(Renderer2DTest, UnloadedTexturesAndMissingPicturesAddNothing) {
  Texture* tex = texture("T2D_LOADING", 16, 16);
  // A texture object without its base counts as not loaded yet, and the call returns 0 instead of
  // drawing a plain quad.
  tex->base = nullptr;
  EXPECT_EQ(screen_2d.draw_quad(0, 0, 5, 5, 1, OPAQUE_WHITE, tex, 3, 0, 0, 0), 0);
  EXPECT_EQ(screen_2d.draw_texture(0, 0, 1, tex, OPAQUE_WHITE, 0, 0, 0), 0);
  // A null texture means a plain quad to draw_quad, but draw_texture adds nothing for it.
  EXPECT_EQ(screen_2d.draw_texture(0, 0, 1, nullptr, OPAQUE_WHITE, 0, 0, 0), 0);
  BmpRes closed;
  EXPECT_EQ(screen_2d.draw_bitmap(0, 0, 1, "PANEL", &closed, OPAQUE_WHITE, 3, 0, 0, 0), 0);
  EXPECT_EQ(screen_2d.draw_bitmap(0, 0, 1, nullptr, &closed, OPAQUE_WHITE, 3, 0, 0, 0), 0);
  EXPECT_EQ(layer(1).vertex_count, 0);
}

TEST_F(Renderer2DTest, BitmapsResolveTheirEntryAndSourceRectangles) {
  Texture* tex = texture("T2D_BMP", 64, 32);
  BmpRes res;
  // Each entry has a name, a texture, an inclusive source rectangle and optional quarter turns. 8
  // to 27 by 4 to 13 is 20 x 10 pixels; -1 stands for the whole texture.
  fill_bmp_res(res, {{"PANEL", "T2D_BMP", 8, 4, 27, 13},
                     {"WHOLE", "T2D_BMP", -1, -1, -1, -1},
                     {"TURNED", "T2D_BMP", 8, 4, 27, 13, 1}});
  // Gives the inclusive pixel rectangle of the i-th quad on layer 1. The draws below add up
  // without a clear, so i follows the order of the successful calls.
  auto rect = [&](int i, float* out) {
    const Vertex24* v = vertices(1) + i * 4;
    out[0] = v[0].position.x + 512.5f;
    out[1] = v[0].position.y + 384.5f;
    out[2] = v[2].position.x + 511.5f;
    out[3] = v[2].position.y + 383.5f;
  };
  float r[4];
  // Natural size at x, y; then a part of it; stretched; the whole texture; the stored turn.
  ASSERT_EQ(screen_2d.draw_bitmap(100, 50, 1, "panel", &res, OPAQUE_WHITE, 3, 0, 0, 0), 1);
  rect(0, r);
  EXPECT_EQ(r[2] - r[0] + 1, 20);
  EXPECT_EQ(r[3] - r[1] + 1, 10);
  EXPECT_FLOAT_EQ(vertices(1)[0].tex.u, 8.0f / 64);
  EXPECT_FLOAT_EQ(vertices(1)[2].tex.u, 28.0f / 64);
  // The part is relative to the entry, not to the texture: columns 2 to 5 are 4 wide and start at
  // u = (8 + 2) / 64. The -1 runs to the entry's last row, so rows 1 to 9 are 9 high.
  ASSERT_EQ(screen_2d.draw_bitmap(0, 0, 1, "PANEL", &res, OPAQUE_WHITE, 3, 0, 0, 0, 2, 1, 5, -1), 1);
  rect(1, r);
  EXPECT_EQ(r[2] - r[0] + 1, 4);
  EXPECT_EQ(r[3] - r[1] + 1, 9);
  EXPECT_FLOAT_EQ(vertices(1)[4].tex.u, 10.0f / 64);
  ASSERT_EQ(
      screen_2d.draw_bitmap(0, 0, 1, "PANEL", &res, OPAQUE_WHITE, 3, 0, 0, 0, -1, -1, -1, -1, 0, 99, 49), 1);
  rect(2, r);
  EXPECT_EQ(r[2], 99);
  EXPECT_EQ(r[3], 49);
  ASSERT_EQ(screen_2d.draw_bitmap(0, 0, 1, "WHOLE", &res, OPAQUE_WHITE, 3, 0, 0, 0), 1);
  rect(3, r);
  EXPECT_EQ(r[2] - r[0] + 1, 64);
  EXPECT_EQ(r[3] - r[1] + 1, 32);
  ASSERT_EQ(screen_2d.draw_bitmap(0, 0, 1, "TURNED", &res, OPAQUE_WHITE, 3, 0, 0, 0), 1);
  rect(4, r);
  EXPECT_EQ(r[2] - r[0] + 1, 10);
  EXPECT_EQ(r[3] - r[1] + 1, 20);
  EXPECT_EQ(screen_2d.draw_bitmap(0, 0, 1, "NONE", &res, OPAQUE_WHITE, 3, 0, 0, 0), 0);
  // All five pictures use the same texture, blend mode and codes, so they share one material; the
  // failed lookup adds none.
  EXPECT_EQ(layer(1).material_count, 1);
  (void)tex;
}

// The start and the size are rounded separately, and the end is start + size - 1. For 10 to 19 at
// 1.25 the start 12.5 becomes 13 and the size 12.5 becomes 13, so the end is 25. From 11 the start
// is 14 and the end 26, again 13 wide.
TEST_F(Renderer2DTest, ScalingRoundsWidthsOnce) {
  struct Case {
    int x1, y1, x2, y2;
    float fx, fy;
    int ox1, oy1, ox2, oy2;
  } cases[] = {
      {0, 0, 639, 479, 1.25f, 1.25f, 0, 0, 799, 599},     {0, 0, 639, 479, 1.6f, 1.6f, 0, 0, 1023, 767},
      {10, 10, 19, 19, 1.25f, 1.25f, 13, 13, 25, 25},  // 12.5 rounds away from zero
      {11, 10, 20, 19, 1.25f, 1.25f, 14, 13, 26, 25},  // equal sizes stay equal
      {-10, -10, -1, -1, 1.25f, 1.25f, -13, -13, -1, -1}, {5, 5, 5, 5, 1.0f, 1.0f, 5, 5, 5, 5},
  };
  for (const Case& c : cases) {
    int a, b, d, e;
    scale_rect(c.x1, c.y1, c.x2, c.y2, c.fx, c.fy, a, b, d, e);
    EXPECT_EQ(a, c.ox1) << c.x1;
    EXPECT_EQ(b, c.oy1) << c.x1;
    EXPECT_EQ(d, c.ox2) << c.x1;
    EXPECT_EQ(e, c.oy2) << c.x1;
  }
  // The static helpers read the screen size from display_mode, so from a 640 x 480 layout both
  // factors are 800 / 640 = 600 / 480 = 1.25.
  display_mode.width = 800;
  display_mode.height = 600;
  float fx, fy;
  int a, b, d, e;
  Renderer2D::scale_rect_to_screen(0, 0, 639, 479, fx, fy, a, b, d, e, 640, 480);
  EXPECT_FLOAT_EQ(fx, 1.25f);
  EXPECT_EQ(d, 799);
  EXPECT_EQ(e, 599);
  int t[6];
  // Rounding each coordinate gives the expected corners: 639 * 1.25 = 798.75 becomes 799, 240
  // becomes 300, and 479 becomes 599.
  Renderer2D::scale_triangle_to_screen(0, 0, 639, 240, 320, 479, fx, fy, t[0], t[1], t[2], t[3], t[4], t[5]);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[2], 799);
  EXPECT_EQ(t[3], 300);
  EXPECT_EQ(t[5], 599);
  // Keeps the size and centres the rectangle in its scaled area: 64 pixels scale to 80, and (80 -
  // 64) / 2 leaves 8 on the left.
  Renderer2D::scale_rect_centred(0, 0, 63, 47, fx, fy, a, b, d, e);
  EXPECT_EQ(d - a, 63);
  EXPECT_EQ(a, 8);
}

}  // namespace
