// Quad sprites without a device: the plane that create builds, the frame matrix of each orientation
// mode for cameras turned every way, the offset toward the camera and the parallax, and the text
// quads of labels with their quarter turns, materials and normalisation.
#include "gui/quad_sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "foundation/mem.h"
#include "gui/bmp_res.h"
#include "models/material.h"
#include "tests/gui/bmp_rows.h"
#include "tests/gui/screen_2d_fixture.h"
#include "tests/platform_v3d/v3d_test_env.h"

namespace {

constexpr float PI = 3.14159265358979f;
const Colour WHITE(255, 255, 255, 255);

D3DVECTOR row(const D3DMATRIX& m, int i) {
  return {m.m[i][0], m.m[i][1], m.m[i][2]};
}
float dot(const D3DVECTOR& a, const D3DVECTOR& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
float len(const D3DVECTOR& a) {
  return std::sqrt(dot(a, a));
}
void expect_vec(const D3DVECTOR& got, const D3DVECTOR& want, const std::string& what, float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

class QuadSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera.init();
    camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    look(0, 0, 0, {0, 0, 0}, 100);
  }
  void TearDown() override {
    textures_.release_all();
    camera.deinit();
  }
  void look(float heading, float pitch, float roll, D3DVECTOR target, float distance) {
    CameraView v;
    v.target = target;
    v.heading = heading;
    v.pitch = pitch;
    v.roll = roll;
    v.distance = distance;
    camera.set_view(v);
  }
  Texture* texture(const char* name, int w, int h) { return textures_.make(name, w, h); }
  static const Vertex24* vertices(QuadSprite& s) {
    return reinterpret_cast<const Vertex24*>(s.plane()->get_vertices(nullptr));
  }

  Camera camera;
  FakeTextures textures_;
};

TEST_F(QuadSpriteTest, CreateBuildsTheUnitQuadOfItsMode) {
  struct Case {
    int16_t mode;
    D3DVECTOR corners[4];
  };
  const Case cases[] = {
      {1, {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}}},
      {0, {{0, -0.5f, 0.5f}, {0, -0.5f, -0.5f}, {0, 0.5f, 0.5f}, {0, 0.5f, -0.5f}}},
      {3, {{0, -0.5f, 0.5f}, {0, -0.5f, -0.5f}, {0, 0.5f, 0.5f}, {0, 0.5f, -0.5f}}},
  };
  const TexCoord uv[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (const Case& c : cases) {
    QuadSprite s;
    ASSERT_EQ(s.create(1, 2, 3, 16, 2, nullptr, c.mode, Colour(10, 20, 30, 40), 0, 0, 0, 0, 6, 0x20000, 1),
              &s);
    SpritePlane* p = s.plane();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->vertex_format, 4);
    EXPECT_EQ(p->buffer_mode, 0);
    EXPECT_EQ(p->queue_class, 5);
    ASSERT_EQ(p->vertex_count, 4);
    ASSERT_EQ(p->triangle_count, 2);
    ASSERT_EQ(p->Plane::material_count, 1);
    EXPECT_EQ(p->frame_count, 1);
    for (int i = 0; i < 4; ++i) {
      expect_vec(vertices(s)[i].position, c.corners[i], "mode " + std::to_string(c.mode));
      EXPECT_EQ(vertices(s)[i].diffuse, 0x280A141Eu);
      EXPECT_EQ(vertices(s)[i].tex.u, uv[i].u);
      EXPECT_EQ(vertices(s)[i].tex.v, uv[i].v);
    }
    const uint16_t want[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p->triangles[i], want[i]);
    EXPECT_EQ(p->triangle_materials[0], 0);
    EXPECT_EQ(p->triangle_materials[1], 0);
    const Material& m = p->material(0);
    EXPECT_EQ(m.render_mode, 6u);
    EXPECT_EQ(m.stage_mode, 0x20000u);
    EXPECT_EQ(m.pass, 1);
    EXPECT_EQ(m.textures[0], nullptr);
    EXPECT_EQ(s.x, 1.0f);
    EXPECT_EQ(s.width(), 16.0f);
    EXPECT_EQ(s.height(), 2.0f);
  }
}

TEST_F(QuadSpriteTest, CreateTakesTheTextureByNameAndIsDoneOnce) {
  Texture* bar = texture("LifeBarre", 64, 8);
  const int32_t refs = bar->ref_count;
  {
    QuadSprite s;
    s.create(0, 0, 0, 16, 2, "lifebarre", 0, WHITE, 0, 0, 0, 0, 6, 0x20000, 1);
    // The material holds the one added reference.
    EXPECT_EQ(s.plane()->material(0).textures[0], bar);
    EXPECT_EQ(bar->ref_count, refs + 1);
    // A second create changes nothing.
    SpritePlane* first = s.plane();
    s.create(5, 5, 5, 1, 1, nullptr, 1, Colour(1, 2, 3, 4), 0, 0, 0, 0, 3, 1, 2);
    EXPECT_EQ(s.plane(), first);
    EXPECT_EQ(s.x, 0.0f);
    EXPECT_EQ(s.mode, 0);
  }
  // Destroying the sprite freed the plane and its material's reference.
  EXPECT_EQ(bar->ref_count, refs);
  // An unknown name leaves the quad untextured.
  QuadSprite s;
  s.create(0, 0, 0, 1, 1, "NOSUCHTEXTURE", 0, WHITE, 0, 0, 0, 0, 3, 1, 1);
  EXPECT_EQ(s.plane()->material(0).textures[0], nullptr);
}

TEST_F(QuadSpriteTest, DestroyFreesOrHandsOverThePlane) {
  QuadSprite s;
  s.create(0, 0, 0, 1, 1, nullptr, 0, WHITE, 0, 0, 0, 0, 3, 1, 1);
  SpritePlane* p = s.plane();
  s.destroy(1);
  EXPECT_FALSE(s.is_created());
  EXPECT_EQ(s.plane(), nullptr);
  // The owner took it over.
  EXPECT_EQ(p->vertex_count, 4);
  p->free();
  delete p;
  s.destroy(0);  // not created: nothing
  s.create(0, 0, 0, 1, 1, nullptr, 0, WHITE, 0, 0, 0, 0, 3, 1, 1);
  EXPECT_TRUE(s.is_created());
  s.destroy(0);
  EXPECT_EQ(s.plane(), nullptr);
}

// The frame matrix of every mode, as numbers for cameras looking along +X and along +Y: rows are the
// quad's local axes in the world, scaled.
TEST_F(QuadSpriteTest, MatricesOfEachModeFacingTheCamera) {
  struct Case {
    const char* what;
    int16_t mode;
    float heading, pitch;
    D3DVECTOR rows[3];
  };
  const float h = PI / 2;
  const Case cases[] = {
      // Looking along +X: the face (+X) turns back to the eye, Y to the right (-Y), Z up.
      {"mode 0 along +X", 0, 0, 0, {{-1, 0, 0}, {0, -16, 0}, {0, 0, 2}}},
      {"mode 0 along +Y", 0, h, 0, {{0, -1, 0}, {16, 0, 0}, {0, 0, 2}}},
      // Looking down at 45 degrees: mode 0 tilts with the camera, modes 1 and 2 do not.
      {"mode 0 pitched", 0, 0, PI / 4, {{-0.7071f, 0, 0.7071f}, {0, -16, 0}, {1.4142f, 0, 1.4142f}}},
      {"mode 2 pitched", 2, 0, PI / 4, {{-1, 0, 0}, {0, -16, 0}, {0, 0, 2}}},
      {"mode 2 along +Y", 2, h, PI / 4, {{0, -1, 0}, {16, 0, 0}, {0, 0, 2}}},
      // Flat: X scaled by the height (the far edge first), Y by the width.
      {"mode 1 pitched", 1, 0, PI / 4, {{-2, 0, 0}, {0, -16, 0}, {0, 0, 1}}},
      {"mode 1 along +Y", 1, h, 0, {{0, -2, 0}, {16, 0, 0}, {0, 0, 1}}},
      // Toward the eye about the world Z: the eye stands at -X (along +X) or -Y (along +Y).
      {"mode 3 along +X", 3, 0, PI / 4, {{-1, 0, 0}, {0, -16, 0}, {0, 0, 2}}},
      {"mode 3 along +Y", 3, h, PI / 4, {{0, -1, 0}, {16, 0, 0}, {0, 0, 2}}},
      // Any other mode: the fixed orientation, unscaled.
      {"mode 7", 7, h, PI / 4, {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}},
  };
  for (const Case& c : cases) {
    look(c.heading, c.pitch, 0, {0, 0, 0}, 500);
    QuadSprite s;
    s.create(0, 0, 0, 16, 2, nullptr, c.mode, WHITE, 0, 0, 0, 0, 3, 1, 1);
    s.update(camera);
    const D3DMATRIX& m = *s.plane()->get_frame(0)->get_world_matrix();
    for (int i = 0; i < 3; ++i)
      expect_vec(row(m, i), c.rows[i], std::string(c.what) + " row " + std::to_string(i));
    expect_vec(row(m, 3), {0, 0, 0}, c.what);
    EXPECT_EQ(m.m[3][3], 1.0f) << c.what;
  }
}

// Mode 0 keeps one screen-aligned orientation whatever the camera does: in view space the quad's
// axes are always the screen's; mode 3 shows its face from every side and stays upright.
TEST_F(QuadSpriteTest, ModesZeroAndThreeForCamerasTurnedEveryWay) {
  const float views[][3] = {
      {0, 0, 0}, {1.0f, 0.3f, 0}, {-2.5f, -0.7f, 0.4f}, {3.0f, 1.2f, -1.0f}, {0.2f, 0.9f, 2.0f}};
  const D3DVECTOR at{300, -200, 50};
  for (const auto& v : views) {
    const std::string what = "heading " + std::to_string(v[0]) + " pitch " + std::to_string(v[1]);
    look(v[0], v[1], v[2], {0, 0, 0}, 800);
    const D3DMATRIX& d = camera.get_world_matrix();
    QuadSprite face, upright;
    face.create(at.x, at.y, at.z, 10, 4, nullptr, 0, WHITE, 0, 0, 0, 0, 3, 1, 1);
    upright.create(at.x, at.y, at.z, 10, 4, nullptr, 3, WHITE, 0, 0, 0, 0, 3, 1, 1);
    face.update(camera);
    upright.update(camera);
    const D3DMATRIX& f = face.matrix();
    // Mode 0: local X against the view direction, Y along screen right, Z along screen up.
    expect_vec(row(f, 0), -row(d, 2), what);
    expect_vec(row(f, 1), row(d, 0) * 10.0f, what);
    expect_vec(row(f, 2), -row(d, 1) * 4.0f, what);
    // Mode 3: the face points horizontally at the eye, Z stays vertical.
    const D3DMATRIX& u = upright.matrix();
    D3DVECTOR to_eye = camera.eye_position() - at;
    to_eye.z = 0;
    to_eye = to_eye * (1.0f / len(to_eye));
    expect_vec(row(u, 0), to_eye, what);
    expect_vec(row(u, 2), {0, 0, 4}, what);
    EXPECT_NEAR(row(u, 1).z, 0.0f, 1e-4f) << what;
  }
  // Raising the camera straight over the sprite leaves no heading to face: no NaN, kept upright.
  look(0, PI / 2, 0, {300, -200, 50}, 800);
  QuadSprite s;
  s.create(at.x, at.y, at.z, 10, 4, nullptr, 3, WHITE, 0, 0, 0, 0, 3, 1, 1);
  s.update(camera);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_FALSE(std::isnan(s.matrix().m[i][j])) << i << "," << j;
  expect_vec(row(s.matrix(), 2), {0, 0, 4}, "overhead");
}

TEST_F(QuadSpriteTest, OffsetMovesTowardTheCameraAndFollowFactorsAddItsPosition) {
  // The eye 1000 away from the sprite along a slanted line.
  look(0.7f, 0.4f, 0, {0, 0, 0}, 1000);
  const D3DVECTOR eye = camera.eye_position();
  QuadSprite s;
  s.create(0, 0, 0, 1, 1, nullptr, 0, WHITE, 50, 0, 0, 0, 3, 1, 1);
  D3DVECTOR p;
  s.offset_position(p, camera);
  EXPECT_NEAR(len(eye - p), 950.0f, 1e-2f);
  expect_vec(p * (1.0f / len(p)), eye * (1.0f / len(eye)), "same line");
  s.update(camera);
  expect_vec(row(s.matrix(), 3), p, "drawn there");
  expect_vec(s.offset_position(camera, 1.0f), p, "the scene's form");

  // Follow factors 1, 1, 1: an offset from the camera; 0.5 in x only: half the camera's x.
  QuadSprite sky, half, fixed;
  sky.create(10, 20, 30, 1, 1, nullptr, 0, WHITE, 0, 1, 1, 1, 3, 1, 1);
  half.create(10, 20, 30, 1, 1, nullptr, 0, WHITE, 0, 0.5f, 0, 0, 3, 1, 1);
  fixed.create(10, 20, 30, 1, 1, nullptr, 0, WHITE, 0, 0, 0, 0, 3, 1, 1);
  sky.offset_position(p, camera);
  expect_vec(p, eye + D3DVECTOR{10, 20, 30}, "sky object", 1e-2f);
  half.offset_position(p, camera);
  expect_vec(p, {10 + eye.x * 0.5f, 20, 30}, "half in x", 1e-2f);
  fixed.offset_position(p, camera);
  expect_vec(p, {10, 20, 30}, "fixed in the world");

  // At the eye itself the offset has no direction: the position stays, no NaN.
  QuadSprite at_eye;
  at_eye.create(eye.x, eye.y, eye.z, 1, 1, nullptr, 3, WHITE, 50, 0, 0, 0, 3, 1, 1);
  at_eye.update(camera);
  expect_vec(row(at_eye.matrix(), 3), eye, "at the eye", 1e-2f);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_FALSE(std::isnan(at_eye.matrix().m[i][j]));
}

TEST_F(QuadSpriteTest, ColourOfTheUnitQuad) {
  QuadSprite s;
  Colour c;
  s.colour(c);
  EXPECT_EQ(c, WHITE);               // no plane
  s.set_colour(Colour(1, 2, 3, 4));  // no plane: nothing
  s.create(0, 0, 0, 1, 1, nullptr, 0, Colour(9, 9, 9, 9), 0, 0, 0, 0, 3, 1, 1);
  s.set_colour(Colour(200, 100, 50, 25));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(vertices(s)[i].diffuse, 0x19C86432u);
  s.colour(c);
  EXPECT_EQ(c, Colour(200, 100, 50, 25));
}

// A label: glyph quads in pixels become local Y (right) and Z (up), with half-pixel edges, the
// texture's corners turned like the 2D layers', one new material per set_rect.
TEST_F(QuadSpriteTest, LabelQuadsAndTheirMaterials) {
  Texture* glyphs = texture("GLYPHS", 64, 32);
  QuadSprite s;
  s.create(0, 0, 0, 1, 1, nullptr, 0, WHITE, 0, 0, 0, 0, 3, 1, 0);
  const int32_t m = s.set_rect(2, 3, 5, 10, Colour(255, 0, 0, 255), glyphs, 8, 0, 11, 7, 0, 1);
  ASSERT_EQ(m, 1);
  EXPECT_EQ(s.add_rect(6, 3, 9, 10, WHITE, glyphs, m, -1, -1, -1, -1, 1), 1);
  SpritePlane* p = s.plane();
  ASSERT_EQ(p->vertex_count, 12);
  ASSERT_EQ(p->triangle_count, 6);
  ASSERT_EQ(p->Plane::material_count, 2);
  const Material& mat = p->material(1);
  EXPECT_EQ(mat.textures[0], glyphs);
  EXPECT_EQ(mat.pass, 1);
  EXPECT_EQ(mat.render_mode, 6u);
  EXPECT_EQ(mat.stage_mode, 0x20001u);
  const Vertex24* v = vertices(s) + 4;
  const D3DVECTOR want[4] = {{0, 1.5f, -2.5f}, {0, 5.5f, -2.5f}, {0, 5.5f, -10.5f}, {0, 1.5f, -10.5f}};
  const TexCoord uv[4] = {{8 / 64.0f, 0}, {12 / 64.0f, 0}, {12 / 64.0f, 8 / 32.0f}, {8 / 64.0f, 8 / 32.0f}};
  for (int i = 0; i < 4; ++i) {
    expect_vec(v[i].position, want[i], "glyph corner " + std::to_string(i));
    EXPECT_FLOAT_EQ(v[i].tex.u, uv[i].u) << i;
    EXPECT_FLOAT_EQ(v[i].tex.v, uv[i].v) << i;
    EXPECT_EQ(v[i].diffuse, 0xFFFF0000u);
  }
  // Triangles (0, 3, 1) and (1, 3, 2) of each quad.
  const uint16_t tri[6] = {4, 7, 5, 5, 7, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p->triangles[6 + i], tri[i]);
  EXPECT_EQ(p->triangle_materials[2], 1);
  // One quarter turn: vertex i takes texture corner i + 1, the texture's right edge at the top.
  const Vertex24* w = vertices(s) + 8;
  const TexCoord turned[4] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(w[i].tex.u, turned[i].u) << i;
    EXPECT_FLOAT_EQ(w[i].tex.v, turned[i].v) << i;
  }
  // Text modes choose the stage word; others keep the default.
  EXPECT_EQ(p->material(s.set_rect(0, 0, 1, 1, WHITE, glyphs, -1, -1, -1, -1, 0, 0)).stage_mode, 0x20000u);
  EXPECT_EQ(p->material(s.set_rect(0, 0, 1, 1, WHITE, glyphs, -1, -1, -1, -1, 0, 5)).stage_mode, 1u);
  // No texture, an unloaded one or an unknown material: nothing added.
  Texture* loading = texture("LOADING", 8, 8);
  loading->base = nullptr;
  const int32_t before = p->vertex_count;
  EXPECT_EQ(s.set_rect(0, 0, 1, 1, WHITE, nullptr, -1, -1, -1, -1, 0, 0), -1);
  EXPECT_EQ(s.set_rect(0, 0, 1, 1, WHITE, loading, -1, -1, -1, -1, 0, 0), -1);
  EXPECT_EQ(s.add_rect(0, 0, 1, 1, WHITE, glyphs, 99, -1, -1, -1, -1, 0), -1);
  EXPECT_EQ(s.add_rect(0, 0, 1, 1, WHITE, glyphs, -1, -1, -1, -1, -1, 0), -1);
  EXPECT_EQ(p->vertex_count, before);
  QuadSprite empty;
  EXPECT_EQ(empty.set_rect(0, 0, 1, 1, WHITE, glyphs, -1, -1, -1, -1, 0, 0), -1);
}

TEST_F(QuadSpriteTest, CentreMapsTheLabelIntoTheUnitSquare) {
  Texture* glyphs = texture("GLYPHS", 64, 32);
  QuadSprite s;
  s.create(0, 0, 0, 1, 1, nullptr, 0, WHITE, 0, 0, 0, 0, 3, 1, 0);
  const int32_t m = s.set_rect(0, 0, 9, 13, WHITE, glyphs, -1, -1, -1, -1, 0, 0);
  s.add_rect(10, 2, 39, 13, WHITE, glyphs, m, -1, -1, -1, -1, 0);
  s.centre();
  const Vertex24* v = vertices(s);
  float lo_y = 1, hi_y = -1, lo_z = 1, hi_z = -1;
  for (int i = 0; i < s.plane()->vertex_count; ++i) {
    EXPECT_GE(v[i].position.y, -0.5f);
    EXPECT_LE(v[i].position.y, 0.5f);
    EXPECT_GE(v[i].position.z, -0.5f);
    EXPECT_LE(v[i].position.z, 0.5f);
    lo_y = std::fmin(lo_y, v[i].position.y);
    hi_y = std::fmax(hi_y, v[i].position.y);
    lo_z = std::fmin(lo_z, v[i].position.z);
    hi_z = std::fmax(hi_z, v[i].position.z);
  }
  // Extent y -0.5..39.5 (41 wide with the added 1), z -13.5..0.5 (15 high).
  EXPECT_FLOAT_EQ(lo_y, -0.5f);
  EXPECT_FLOAT_EQ(hi_y, 40.0f / 41.0f - 0.5f);
  EXPECT_FLOAT_EQ(lo_z, -0.5f);
  EXPECT_FLOAT_EQ(hi_z, 14.0f / 15.0f - 0.5f);
  // The first glyph's top-left corner (-0.5, 0.5) maps to (0 / 41 - 0.5, 14 / 15 - 0.5).
  EXPECT_FLOAT_EQ(v[4].position.y, -0.5f);
  EXPECT_FLOAT_EQ(v[4].position.z, 14.0f / 15.0f - 0.5f);
  // An empty sprite has nothing to centre.
  QuadSprite empty;
  empty.centre();
}

TEST_F(QuadSpriteTest, InterfaceBitmapsAsTextQuads) {
  Texture* t = texture("SPRITEBMP", 64, 32);
  BmpRes res;
  fill_bmp_res(res, {{"ICON", "SPRITEBMP", 8, 4, 27, 13, 1}, {"GONE", "NOTLOADED"}});
  QuadSprite s;
  s.create(0, 0, 0, 1, 1, nullptr, 0, WHITE, 0, 0, 0, 0, 3, 1, 0);
  ASSERT_EQ(s.set_bitmap(5, 6, "icon", &res, WHITE, -1, -1, -1, -1, 0, 0), 1);
  EXPECT_EQ(s.plane()->material(1).textures[0], t);
  // 20 x 10 turned once: 10 wide, 20 high, no half-pixel shift.
  const Vertex24* v = vertices(s) + 4;
  expect_vec(v[0].position, {0, 5, -6}, "top left");
  expect_vec(v[2].position, {0, 15, -26}, "bottom right");
  // The top-left corner shows the source's top-right texel corner.
  EXPECT_FLOAT_EQ(v[0].tex.u, 28 / 64.0f);
  EXPECT_FLOAT_EQ(v[0].tex.v, 4 / 32.0f);
  EXPECT_EQ(s.set_bitmap(0, 0, "GONE", &res, WHITE, -1, -1, -1, -1, 0, 0), -1);
  EXPECT_EQ(s.set_bitmap(0, 0, "NOSUCH", &res, WHITE, -1, -1, -1, -1, 0, 0), -1);
  EXPECT_EQ(s.set_bitmap(0, 0, nullptr, &res, WHITE, -1, -1, -1, -1, 0, 0), -1);
  res.close();
  EXPECT_EQ(s.set_bitmap(0, 0, "ICON", &res, WHITE, -1, -1, -1, -1, 0, 0), -1);
}

}  // namespace
