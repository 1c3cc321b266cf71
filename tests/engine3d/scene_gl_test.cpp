// A fixed scene drawn through Camera::render on the OpenGL backend and read back: four floor
// sectors under a sun and an ambient light, fogged toward the horizon, a texture projected onto the
// floor, a box whose stencil shadow darkens the floor behind it, and the sky behind everything. The
// frame is checked pixel by pixel against the formulas and against a reference image kept beside
// this test (fixtures/scene_frame.png, half size); it is also written to <build>/test-frames.
// TESS_UPDATE_REFERENCES=1 writes a new reference instead of comparing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/light.h"
#include "engine3d/projector.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/texture_2d.h"
#include "engine3d/texture_array.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/engine3d/scene_objects.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/gl_device.h"
#include "tests/support/png_image.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"

namespace {

constexpr float PI = 3.14159265358979f;

// Colours of the scene, 0..255.
struct Rgb {
  double r, g, b;
};
constexpr Rgb SKY{90, 140, 220};
constexpr Rgb FOG{170, 180, 200};
constexpr Rgb AMBIENT{70, 70, 70};
constexpr Rgb SUN{255, 240, 220};
constexpr uint32_t FLOOR_COLOUR = 0xFFB4B4B4u;  // 180
constexpr uint32_t BOX_COLOUR = 0xFFE6C8AAu;    // 230, 200, 170
constexpr uint32_t CHECK_RED = 0xFFE02020u, CHECK_YELLOW = 0xFFE0D020u;
constexpr Rgb FLOOR_AMBIENT{0.706, 0.706, 0.706};
constexpr Rgb BOX_AMBIENT{0.902, 0.784, 0.667};
constexpr float FOG_START = 400.0f, FOG_END = 3000.0f;

Rgb rgb(uint32_t c) {
  return {double((c >> 16) & 255), double((c >> 8) & 255), double(c & 255)};
}

class SceneGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(create_gl_render_device());
    Light::reset_ambient_list();
    use_test_imports();
    engine_imports.shadow_option = [] { return 3; };
    build_scene();
  }
  void TearDown() override {
    scene.free_all();
    delete box;
    camera.deinit();
    render_device.release();
    Light::reset_ambient_list();
    use_test_imports();
  }

  // A floor patch over [x0, x1] x [y0, y1] at height 0, n x n cells.
  TestMesh* floor_patch(float x0, float y0, float x1, float y1, int n) {
    auto* m = new TestMesh("floor");
    m->material.ambient = {0.706f, 0.706f, 0.706f, 1.0f};
    m->add_floor(x0, y0, x1, y1, n, FLOOR_COLOUR);
    return m;
  }

  void build_scene() {
    BBox bounds;
    bounds.min = {-600, -1800, 0};
    bounds.max = {3000, 1800, 400};
    scene.clear(&bounds);
    scene.set_shadows(1);

    // The sky: a box around the eye, unlit, drawn without depth.
    auto* sky = new TestMesh("sky");
    sky->add_box({-4000, -4000, -4000}, {4000, 4000, 4000}, 0xFF5A8CDCu);
    sky->render_mode = 2;
    sky->fogged = false;
    scene.set_base_mesh(sky);

    // Four floor sectors.
    const float xs[3] = {-600, 1200, 3000}, ys[3] = {-1800, 0, 1800};
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        SceneSector* s = scene.add_sector();
        BBox b;
        b.min = {xs[i], ys[j], -10};
        b.max = {xs[i + 1], ys[j + 1], 400};
        s->init(b);
        s->set_mesh(floor_patch(xs[i], ys[j], xs[i + 1], ys[j + 1], 14));
      }

    // The lights.
    sun = add_ambient_and_sun(scene, 70, 0.7f);

    // The box, in the sector of y >= 0.
    box = new TestActor("box", 120.0f);
    box->shadow = 1;
    box->place({250, 0, 75});
    box->own_mesh.add_box({200, -50, 0}, {300, 50, 150}, BOX_COLOUR);
    box->own_mesh.material.ambient = {0.902f, 0.784f, 0.667f, 1.0f};
    scene.sector(3)->add_actor(box);

    // A checker projected straight down onto the near floor.
    checker = texture_array.new_texture_2d();
    static_cast<Texture2D*>(checker)->create(64, 64, 1, format_to_code(D3DFMT_A8R8G8B8));
    GpuTexture* t = static_cast<Texture2D*>(checker)->texture;
    GpuLockedRect r;
    ASSERT_EQ(t->lock_rect(0, &r, nullptr, 0), D3D_OK);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch)[x] =
            ((x / 8 + y / 8) & 1) ? CHECK_YELLOW : CHECK_RED;
    t->unlock_rect(0);
    auto* p = new Projector();
    p->position = projector_at;
    p->pitch = PI / 2;
    p->width = p->height = 300;
    p->set_texture(checker);
    texture_array.release(checker);
    scene.sector(1)->add_projector(p);

    camera.init();
    camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    camera.set_scene(&scene);
    camera.set_clear(1, 1, 0xFF000000u);
    camera.set_fog_colour(170, 180, 200, 255);
    camera.set_fog_range(FOG_START, FOG_END);
    camera.set_fog_mode(2);
    camera.set_fog_enabled(1);
    CameraView v;
    v.target = {300, 0, 0};
    v.heading = 0.45f;
    v.pitch = 0.42f;
    v.distance = 1000;
    camera.set_view(v);
  }

  // The pixel a world point lands on.
  Rgb pixel(const PngImage& image, const D3DVECTOR& p) {
    int32_t x = -1, y = -1;
    EXPECT_TRUE(camera.project_point(p, x, y, nullptr)) << p.x << "," << p.y << "," << p.z;
    if (x < 0 || y < 0) return {-1, -1, -1};
    return rgb(image.at(x, y));
  }

  // The linear fog factor (1 keeps the colour) at the eye distance of a point.
  double fog_factor(const D3DVECTOR& p) {
    const double d = length(p - camera.eye_position());
    return std::clamp((FOG_END - d) / (FOG_END - FOG_START), 0.0, 1.0);
  }
  static Rgb fogged(Rgb c, double f) {
    return {c.r * f + FOG.r * (1 - f), c.g * f + FOG.g * (1 - f), c.b * f + FOG.b * (1 - f)};
  }
  // Fixed-function lighting of a surface of diffuse colour `c` (vertex colour) and ambient
  // reflectance `ambient_reflectance` with normal n.
  Rgb lit(Rgb c, Rgb ambient_reflectance, const D3DVECTOR& n) {
    const GpuVector3& d = sun->record().direction;
    const double k = std::max(0.0, -double(n.x * d.x + n.y * d.y + n.z * d.z));
    auto ch = [&](double diffuse, double sun_c, double amb, double reflectance) {
      return std::min(255.0, amb * reflectance + sun_c * k * diffuse / 255.0);
    };
    return {ch(c.r, SUN.r, AMBIENT.r, ambient_reflectance.r),
            ch(c.g, SUN.g, AMBIENT.g, ambient_reflectance.g),
            ch(c.b, SUN.b, AMBIENT.b, ambient_reflectance.b)};
  }

  Scene scene;
  Camera camera;
  Light* sun = nullptr;
  TestActor* box = nullptr;
  Texture* checker = nullptr;
  D3DVECTOR projector_at{0, -100, 400};
};

void expect_colour(const Rgb& got, const Rgb& want, double tol, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, tol) << what;
  EXPECT_NEAR(got.g, want.g, tol) << what;
  EXPECT_NEAR(got.b, want.b, tol) << what;
}

double brightness(const Rgb& c) {
  return c.r + c.g + c.b;
}

TEST_F(SceneGlTest, AFixedSceneDrawnThroughTheCamera) {
  ASSERT_GE(render_device.stencil_bits, 4);
  const PngImage image = draw_scene_twice(camera);
  save_test_frame("scene_frame", image);

  // The sky behind everything: the top of the frame is the sky's own colour.
  for (int x : {10, 512, 1000}) expect_colour(rgb(image.at(x, 4)), SKY, 2, "sky");

  // Lit faces are brighter than unlit ones, each by the lighting formula (then fogged); the unlit
  // face lies in the box's own shadow as well.
  const double keep_unlit = 1.0 - 128.0 / 255.0;
  const D3DVECTOR lit_face{200, 0, 75}, unlit_face{250, -50, 75};
  const Rgb want_lit = fogged(lit(rgb(BOX_COLOUR), BOX_AMBIENT, {-1, 0, 0}), fog_factor(lit_face));
  const Rgb unlit = fogged(lit(rgb(BOX_COLOUR), BOX_AMBIENT, {0, -1, 0}), fog_factor(unlit_face));
  const Rgb got_lit = pixel(image, lit_face), got_unlit = pixel(image, unlit_face);
  EXPECT_GT(brightness(got_lit), brightness(got_unlit) + 200);
  expect_colour(got_lit, want_lit, 8, "lit face");
  expect_colour(got_unlit, {unlit.r * keep_unlit, unlit.g * keep_unlit, unlit.b * keep_unlit}, 8,
                "unlit face");

  // Fog: the floor blends toward the fog colour with distance (and is the fog colour past its end).
  const Rgb floor_lit = lit(rgb(FLOOR_COLOUR), FLOOR_AMBIENT, {0, 0, 1});
  double previous = -1;
  for (float x : {0.0f, 600.0f, 1200.0f, 2000.0f, 2800.0f}) {
    const D3DVECTOR p{x, 300, 0};
    const double f = fog_factor(p);
    const Rgb got = pixel(image, p);
    expect_colour(got, fogged(floor_lit, f), 8, "floor at x " + std::to_string(x));
    // Distance from the fog colour shrinks as the floor recedes.
    const double off = std::fabs(got.r - FOG.r) + std::fabs(got.g - FOG.g) + std::fabs(got.b - FOG.b);
    if (previous >= 0) {
      EXPECT_LT(off, previous) << x;
    }
    previous = off;
  }
  expect_colour(pixel(image, {2800, 300, 0}), FOG, 3, "floor past the fog's end");

  // The projector's checker on the floor under it: cell centres along one row alternate between
  // the two colours (fogged like the floor); the plain floor beside the projected square.
  const double cell = 300.0 / 8;
  std::vector<bool> red_cells;
  for (int k = 0; k < 8; ++k) {
    const D3DVECTOR p{projector_at.x + static_cast<float>((k - 3.5) * cell),
                      projector_at.y + static_cast<float>(0.5 * cell), 0};
    const double f = fog_factor(p);
    const Rgb got = pixel(image, p);
    const Rgb red = fogged(rgb(CHECK_RED), f), yellow = fogged(rgb(CHECK_YELLOW), f);
    const bool is_red = std::fabs(got.g - red.g) < std::fabs(got.g - yellow.g);
    expect_colour(got, is_red ? red : yellow, 8, "checker cell " + std::to_string(k));
    red_cells.push_back(is_red);
  }
  for (int k = 1; k < 8; ++k) EXPECT_NE(red_cells[k], red_cells[k - 1]) << "cell " << k;
  const D3DVECTOR beside{projector_at.x, projector_at.y - 260, 0};
  expect_colour(pixel(image, beside), fogged(floor_lit, fog_factor(beside)), 8, "beside the projection");

  // The shadow: the floor behind the box (away from the sun) is darkened by the half-black quad.
  const double keep = 1.0 - 128.0 / 255.0;
  const D3DVECTOR open{450, -250, 0};
  expect_colour(pixel(image, open), fogged(floor_lit, fog_factor(open)), 8, "floor in the light");
  for (const D3DVECTOR& p : {D3DVECTOR{360, -110, 0}, D3DVECTOR{400, -100, 0}}) {
    const Rgb want = fogged(floor_lit, fog_factor(p));
    expect_colour(pixel(image, p), {want.r * keep, want.g * keep, want.b * keep}, 8, "floor in shadow");
  }
}

TEST_F(SceneGlTest, TheFrameMatchesItsReference) {
  const PngImage image = draw_scene_twice(camera);
  const PngImage half = half_size(image);
  save_test_frame("scene_frame_half", half);
  expect_matches_reference(half, source_dir() / "tests/engine3d/fixtures/scene_frame.png", 200, 1.5);
}

}  // namespace
