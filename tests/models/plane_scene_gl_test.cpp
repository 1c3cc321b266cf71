// Planes as the meshes of an engine scene, drawn by the scene's own camera and read back: a sky box
// as the scene's base mesh (kept on the eye, replaced by another box), sector planes drawn at once
// and through the render queue, and water whose reflection the camera draws and the plane keeps.
// Each frame is also written as a PNG beside the test output.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/engine_imports.h"
#include "engine3d/render_queue.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/texture_target.h"
#include "game/config.h"
#include "models/box_plane.h"
#include "models/models_imports.h"
#include "platform/os/os_path.h"
#include "tests/models/gl_scene.h"
#include "tests/models/mesh_gl_fixture.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/gl_device.h"
#include "tests/support/png_image.h"
#include "tests/support/test_imports.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF303840;
constexpr uint32_t RED = 0xD02020, GREY = 0xB0B0B0, WHITE = 0xF0F0F0, YELLOW = 0xE0D020;
// The sky faces by world axis (+x, -x, +y, -y), as tinted by the sample-data writer.
constexpr uint32_t SKY_EAST = 0x20E020, SKY_WEST = 0xE0E020, SKY_NORTH = 0x2020E0;
// The cube sky "TESTSKY" seen looking west (its -Z face).
constexpr uint32_t CUBE_WEST = 0xA0FFFF;
constexpr float PI = 3.14159265f;

// Pictures side by side at half size, three to a row.
PngImage sheet_of(const std::vector<std::vector<uint32_t>>& frames) {
  std::vector<const uint32_t*> pixels;
  for (const auto& f : frames) pixels.push_back(f.data());
  return contact_sheet(pixels, SCREEN_W, SCREEN_H, 2, 3);
}

class PlaneSceneGlTest : public MeshGlTest {
 protected:
  void SetUp() override {
    MeshGlTest::SetUp();
    if (HasFatalFailure()) return;
    use_test_imports();
    BBox world;
    world.min = D3DVECTOR{-4000, -4000, -4000};
    world.max = D3DVECTOR{4000, 4000, 4000};
    scene_.clear(&world);
    camera_ = std::make_unique<GlCamera>(&scene_);
    camera_->set_clear(1, 1, BACKGROUND);
  }
  void TearDown() override {
    camera_.reset();
    // The scene deletes its sector planes and its sky box through the mesh interface.
    scene_.free_all();
    use_test_imports();
    MeshGlTest::TearDown();
  }

  // A plane the scene owns as the mesh of a new sector; one material drawn in its vertex colours.
  Plane* add_sector_plane(int8_t format, uint8_t mode) {
    auto* p = new Plane(format, mode);
    p->init(0, 0, 1, 1);
    p->material(0).render_mode = 5;
    p->material(0).stage_mode = 0;
    SceneSector* s = scene_.add_sector();
    BBox box;
    box.min = D3DVECTOR{-3000, -3000, -3000};
    box.max = D3DVECTOR{3000, 3000, 3000};
    s->init(box);
    s->set_mesh(p);
    scene_.build_tree();
    return p;
  }

  // A sky of six faces, "TESTSKY1" to "TESTSKY6", laid out as the world lays out its sky.
  static BoxPlane* face_sky() {
    auto* box = new BoxPlane();
    box->init(0);
    box->add_materials(6);
    for (int k = 0; k < 6; ++k) {
      const std::string name = "TESTSKY" + std::to_string(k + 1);
      Texture* t = texture_array.get_texture(name.c_str(), Texture::TWO_D, 0);
      EXPECT_NE(t, nullptr) << name;
      box->material(k).set_texture(0, t);
      box->material(k).render_mode = 2;
      if (t) texture_array.release(t);
    }
    box->build(500.0f, 0, 63);
    box->mark_changed(Plane::CHANGE_ALL);
    box->group_by_material(1);
    return box;
  }

  // The cube-mapped sky "TESTSKY".
  static BoxPlane* cube_sky() {
    auto* box = new BoxPlane();
    box->init(1);
    box->add_materials(1);
    Texture* sky = texture_array.get_texture("TESTSKY", Texture::CUBE, 0);
    EXPECT_NE(sky, nullptr);
    box->material(0).set_texture(0, sky);
    box->material(0).render_mode = 2;
    if (sky) texture_array.release(sky);
    box->build(500.0f, 0, 63);
    box->mark_changed(Plane::CHANGE_ALL);
    return box;
  }

  // One frame drawn by the camera for its scene, read back.
  std::vector<uint32_t> draw() {
    camera_->render();
    render_device.present();
    return read_front(render_device.device);
  }

  Scene scene_;
  std::unique_ptr<GlCamera> camera_;
};

TEST_F(PlaneSceneGlTest, SkyBoxAndSectorPlanesAreDrawnByTheScene) {
  ASSERT_TRUE(render_device.cube_maps_ok);
  BoxPlane* sky = face_sky();
  scene_.set_base_mesh(sky);
  // East: a red quad in the plane's own buffers.
  Plane* red = add_sector_plane(1, 0);
  add_facing_quad(*red, D3DVECTOR{200, 0, 0}, D3DVECTOR{0, -40, 0}, D3DVECTOR{0, 0, 30}, 0xFF000000 | RED, 0);
  // North: a grey quad of unlit vertices from the shared buffers, drawn in the second pass.
  Plane* grey = add_sector_plane(1, 1);
  add_facing_quad(*grey, D3DVECTOR{0, 200, 0}, D3DVECTOR{40, 0, 0}, D3DVECTOR{0, 0, 30}, 0xFF000000 | GREY,
                  0);
  grey->convert_vertex_format(4);
  grey->material(0).pass = 2;
  grey->mark_changed(Plane::CHANGE_ALL);
  // East, left of the red quad: a white one from the shared buffers, drawn in the first pass.
  Plane* white = add_sector_plane(1, 1);
  add_facing_quad(*white, D3DVECTOR{200, 70, 0}, D3DVECTOR{0, -15, 0}, D3DVECTOR{0, 0, 15},
                  0xFF000000 | WHITE, 0);
  white->convert_vertex_format(4);
  white->mark_changed(Plane::CHANGE_ALL);

  const int cx = SCREEN_W / 2, cy = SCREEN_H / 2;
  std::vector<std::vector<uint32_t>> frames;
  struct Look {
    const char* name;
    D3DVECTOR eye;
    float heading;
    uint32_t centre, corner;
  };
  const Look looks[] = {{"east", {0, 0, 0}, 0.0f, RED, SKY_EAST},
                        {"north", {0, 0, 0}, PI / 2, GREY, SKY_NORTH},
                        {"west", {0, 0, 0}, PI, SKY_WEST, SKY_WEST},
                        {"east from afar", {-350, 20, 0}, 0.0f, RED, SKY_EAST}};
  for (const Look& look : looks) {
    camera_->look(look.eye, look.heading, 0.0f);
    frames.push_back(draw());
    EXPECT_LE(colour_distance(pixel(frames.back(), cx, cy), look.centre), 8) << look.name;
    EXPECT_LE(colour_distance(pixel(frames.back(), 2, 2), look.corner), 8) << look.name;
    // The sky box stands on the eye.
    const D3DMATRIX& placed = sky->get_frame()->local;
    EXPECT_FLOAT_EQ(placed.m[3][0], look.eye.x) << look.name;
    EXPECT_FLOAT_EQ(placed.m[3][1], look.eye.y) << look.name;
  }

  // The same planes through the render queue give the same picture.
  camera_->enable_render_queue(1);
  camera_->look(D3DVECTOR{0, 0, 0}, 0.0f, 0.0f);
  const std::vector<uint32_t> queued = draw();
  camera_->enable_render_queue(0);
  const std::vector<uint32_t> direct = draw();
  frames.push_back(queued);
  int differing = 0, red_pixels = 0, white_pixels = 0;
  for (size_t i = 0; i < queued.size(); ++i) {
    if (colour_distance(queued[i], direct[i]) > 8) ++differing;
    if (colour_distance(queued[i], RED) <= 8) ++red_pixels;
    if (colour_distance(queued[i], WHITE) <= 8) ++white_pixels;
  }
  EXPECT_GT(red_pixels, 10000);
  EXPECT_GT(white_pixels, 1000);
  EXPECT_LT(differing, 200);

  // A new sky replaces the old one, which the scene deletes as a box.
  scene_.set_base_mesh(cube_sky());
  camera_->look(D3DVECTOR{0, 0, 0}, PI, 0.0f);
  frames.push_back(draw());
  EXPECT_LE(colour_distance(pixel(frames.back(), cx, cy), CUBE_WEST), 10);
  save_test_frame("plane_scene_sky_and_sectors", sheet_of(frames));
}

TEST_F(PlaneSceneGlTest, WaterReflectionIsDrawnAndKeptThroughTheSceneCamera) {
  engine_imports.water_quality = [] { return 2; };
  models_imports.water_detail = [] { return 2; };
  render_device.create_render_texture(512, 512);
  ASSERT_NE(render_device.render_texture.texture, nullptr);
  auto* target = static_cast<TextureTarget*>(texture_array.new_texture_target());
  ASSERT_EQ(target->create(512, 512, 1), 1);

  // The water shows its reflection texture only (texture times white vertex colour).
  Plane* water = add_sector_plane(1, 0);
  add_facing_quad(*water, D3DVECTOR{0, 0, 0}, D3DVECTOR{0, -200, 0}, D3DVECTOR{200, 0, 0}, 0xFFFFFFFF, 0);
  water->material(0).set_reflection(0xFFFFFFFF, 0.5f);
  water->material(0).stage_mode = 0x20000;
  water->material(0).set_texture(0, target);
  texture_array.release(target);
  Plane* post = add_sector_plane(1, 0);
  add_facing_quad(*post, D3DVECTOR{30, 0, 12}, D3DVECTOR{0, -10, 0}, D3DVECTOR{0, 0, 12}, 0xFF000000 | YELLOW,
                  0);
  camera_->look(D3DVECTOR{-60, 0, 30}, 0.0f, 0.3f);
  camera_->set_fog_colour(0x40, 0x50, 0x60, 0xFF);

  EXPECT_EQ(water->projected_stages[0], -1);
  const std::vector<uint32_t> frame = draw();
  save_test_frame("plane_scene_water_reflection", PngImage{SCREEN_W, SCREEN_H, frame});

  // The camera drew the reflection and the plane kept its stage and texture transform.
  EXPECT_EQ(water->projected_stages[0], 0);
  EXPECT_NEAR(water->texture_matrices[0].m[0][0], camera_->get_d3d_projection_matrix().m[0][0] * 0.95f * 0.5f,
              1e-4);
  // The post stands on the water and its mirror image hangs below it.
  int32_t x = 0, y = 0;
  ASSERT_TRUE(camera_->project_point(D3DVECTOR{30, 0, 12}, x, y, nullptr));
  EXPECT_LE(colour_distance(pixel(frame, x, y), YELLOW), 8);
  ASSERT_TRUE(camera_->project_point(D3DVECTOR{30, 0, -8}, x, y, nullptr));
  EXPECT_LE(colour_distance(pixel(frame, x, y), YELLOW), 24);
  ASSERT_TRUE(camera_->project_point(D3DVECTOR{30, 40, -8}, x, y, nullptr));
  EXPECT_GT(colour_distance(pixel(frame, x, y), YELLOW), 60);
}

}  // namespace
