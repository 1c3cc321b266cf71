// The weather and the glow lights drawn through the scene, headless: the sample rain falls around
// the hero outdoors and vanishes when the hero steps inside a building; a halo behind a wall fades
// out while one beside it shines, and fades in once the wall is gone. The frames are written as
// PNG sheets beside the test output.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/light.h"
#include "engine3d/scene.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "gui/quad_sprite.h"
#include "models/actor.h"
#include "tests/engine3d/scene_objects.h"
#include "tests/models/gl_scene.h"
#include "tests/models/mesh_gl_fixture.h"
#include "tests/support/png_image.h"
#include "world/glowing_light_array.h"
#include "world/particle_emitter_res.h"
#include "world/weather_system.h"
#include "world/world_imports.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF101418u;
constexpr uint32_t FLOOR_COLOUR = 0xFF304028u;

SceneSprite* make_sprite(const SpriteDesc& d) {
  auto* sprite = new QuadSprite();
  sprite->create(d.position.x, d.position.y, d.position.z, d.width, d.height, d.texture, d.orientation,
                 Colour{255, 255, 255, 255}, 0.0f, 0.0f, 0.0f, 0.0f, d.preset, d.stage_mode, d.pass);
  return sprite;
}

// The hero's body: only its sector matters to the weather.
class Body : public SceneActor {
 public:
  void render(Camera&, int) override {}
  Sphere get_sphere(bool) override { return Sphere{}; }
};

class SkyEffectsGlTest : public MeshGlTest {
 protected:
  void SetUp() override {
    MeshGlTest::SetUp();
    world_imports.create_effect_sprite = make_sprite;
    engine_imports.draw_glowing_lights = [](Camera& camera) { glowing_light_array.draw(camera); };
    BBox bounds;
    bounds.min = {-3000, -3000, -100};
    bounds.max = {3000, 3000, 2000};
    scene_.clear(&bounds);
    sector_ = scene_.add_sector();
    sector_->init(bounds);
    Light* ambient = scene_.add_light();
    ambient->init(Light::AMBIENT);
    ambient->colour = Colour(255, 255, 255, 255);
    camera_.init();
    camera_.set_viewport(nullptr, nullptr, 0, 0, SCREEN_W - 1, SCREEN_H - 1);
    camera_.set_scene(&scene_);
    camera_.set_clear(1, 1, BACKGROUND);
    camera_.set_planes(10.0f, 8000.0f, 8000.0f);
    glowing_light_array.init();
  }
  void TearDown() override {
    glowing_light_array.deinit();
    weather_system.reset(0);
    particle_emitter_res.deinit();
    sector_->remove_actor(&body_);
    camera_.deinit();
    scene_.free_all();
    MeshGlTest::TearDown();
  }

  std::vector<uint32_t> draw() {
    for (int i = 0; i < 2; ++i) {
      camera_.render();
      render_device.present();
    }
    return read_front(render_device.device);
  }

  void look(D3DVECTOR target, float heading, float pitch, float distance) {
    CameraView v;
    v.target = target;
    v.heading = heading;
    v.pitch = pitch;
    v.distance = distance;
    camera_.set_view(v);
    camera_.update_projection();
  }

  Scene scene_;
  SceneSector* sector_ = nullptr;
  Camera camera_;
  Body body_;
};

// Pale, bluish pixels (the rain's streaks) in a frame.
int rain_pixels(const std::vector<uint32_t>& f) {
  int n = 0;
  for (int y = 0; y < SCREEN_H; y += 2)
    for (int x = 0; x < SCREEN_W; x += 2) {
      const uint32_t c = pixel(f, x, y);
      const int r = int(c >> 16 & 255), b = int(c & 255);
      if (b > 70 && b >= r) ++n;
    }
  return n;
}

TEST_F(SkyEffectsGlTest, RainFallsAroundTheHeroOutdoorsAndNoneIndoors) {
  // The weather reads the rain's particle script from the sample data.
  ScopedCwd cwd(sample_data_dir());
  particle_emitter_res.init();
  static Body* body = nullptr;
  static bool inside = false;
  body = &body_;
  inside = false;
  auto* floor = new TestMesh("floor");
  floor->material.ambient = {0.3f, 0.4f, 0.25f, 1.0f};
  floor->add_floor(-3000, -3000, 3000, 3000, 12, FLOOR_COLOUR);
  sector_->set_mesh(floor);
  sector_->add_actor(&body_);
  world_imports.controlled_unit = [] { return int32_t{7}; };
  world_imports.weather_hero = [](int32_t recno, WeatherHero& out) {
    if (recno != 7) return false;
    out.position = D3DVECTOR{0, 0, 0};
    out.has_floor = true;
    out.floor_z = 0;
    out.body = body;
    return true;
  };
  // A building of 400 x 400 around the origin, turned by 30 degrees.
  world_imports.hero_indoors = [](const D3DVECTOR& p) {
    IndoorPlace hall;
    hall.angle = 0.5235988f;
    hall.box.min = D3DVECTOR{-200, -200, -50};
    hall.box.max = D3DVECTOR{200, 200, 400};
    return inside && point_in_place(p, hall);
  };
  // The hero seen from the south-west, a little above.
  look(D3DVECTOR{0, 0, 150}, 0.6f, 0.2f, 900.0f);
  const std::vector<uint32_t> dry = draw();

  misc_2.set_seed(2024);
  frame_clock.game_ms = 100000;
  weather_system.create();
  weather_system.start(WeatherSystem::RAIN);
  auto ticks = [&](int n) {
    for (int i = 0; i < n; ++i) {
      frame_clock.game_ms += 33;
      frame_clock.elapsed_ms = 33;
      frame_clock.game_elapsed_ms = 33;
      process_weather(camera_);
    }
  };
  ticks(40);
  ASSERT_GT(weather_system.live_particles(WeatherSystem::RAIN), 100);
  EXPECT_EQ(weather_system.rain().actor()->sector, sector_);
  const std::vector<uint32_t> outdoors = draw();

  inside = true;
  ticks(1);
  const std::vector<uint32_t> indoors = draw();
  save_test_frame("sky_effects_rain",
                  contact_sheet({dry.data(), outdoors.data(), indoors.data()}, SCREEN_W, SCREEN_H, 2, 3));

  const int none = rain_pixels(dry), falling = rain_pixels(outdoors), inside_count = rain_pixels(indoors);
  EXPECT_GT(falling, none + 40) << "drops over the floor and the sky around the hero";
  EXPECT_LE(inside_count, none + 4) << "no rain inside the building";
  EXPECT_EQ(weather_system.rain().actor()->enabled, 0);
  // The rain stops for good: its particles go at once.
  weather_system.stop(WeatherSystem::RAIN);
  EXPECT_EQ(weather_system.live_particles(WeatherSystem::RAIN), 0);
}

// A wall of two faces standing across the view at x.
Plane* make_wall(float x, float half_width, float half_height) {
  auto* wall = new Plane(1, 0);
  wall->init(0, 0, 0, 1);
  const int32_t m = wall->add_materials(1);
  wall->material(m).set_diffuse(0xFF8090A0);
  wall->material(m).set_ambient(0xFF8090A0);
  add_facing_quad(*wall, D3DVECTOR{x, 0, 0}, D3DVECTOR{0, -half_width, 0}, D3DVECTOR{0, 0, half_height},
                  0xFF707880, 0);
  add_facing_quad(*wall, D3DVECTOR{x + 1, 0, 0}, D3DVECTOR{0, half_width, 0}, D3DVECTOR{0, 0, half_height},
                  0xFF707880, 0);
  wall->mark_changed(0xFFFFFFFFu);
  wall->group_by_material(1);
  return wall;
}

TEST_F(SkyEffectsGlTest, AGlowHaloBehindAWallFadesOutAndBesideItShines) {
  sector_->set_mesh(make_wall(400.0f, 100.0f, 150.0f));
  look(D3DVECTOR{0, 0, 0}, 0.0f, 0.0f, 0.0f);
  const int hidden = glowing_light_array.add(1, 800, 0, 0, 0, 0, 0, 160, "glow2dlight");
  const int shown = glowing_light_array.add(1, 800, -300, 0, 0, 0, 0, 160, "glow2dlight");
  ASSERT_NE(glowing_light_array[hidden]->sprite, nullptr);
  uint32_t now = 5000;
  auto ticks = [&](int n) {
    for (int i = 0; i < n; ++i) glowing_light_array.update(now += 33, camera_, &scene_);
  };
  // Both start dark; the round robin tests each every other tick.
  ticks(20);
  EXPECT_FLOAT_EQ(glowing_light_array[hidden]->alpha, 0.0f);
  EXPECT_EQ(glowing_light_array[hidden]->seen, 0);
  EXPECT_FLOAT_EQ(glowing_light_array[shown]->alpha, 1.0f);
  const std::vector<uint32_t> walled = draw();

  // The wall goes: the hidden halo is seen at its next test and fades in.
  sector_->set_mesh(nullptr);
  ticks(20);
  EXPECT_FLOAT_EQ(glowing_light_array[hidden]->alpha, 1.0f);
  const std::vector<uint32_t> open = draw();
  save_test_frame("sky_effects_glow_wall",
                  contact_sheet({walled.data(), open.data()}, SCREEN_W, SCREEN_H, 2, 2));

  int32_t hx = 0, hy = 0, sx = 0, sy = 0;
  float depth = 0;
  ASSERT_TRUE(camera_.project_point(D3DVECTOR{800, 0, 0}, hx, hy, &depth));
  ASSERT_TRUE(camera_.project_point(D3DVECTOR{800, -300, 0}, sx, sy, &depth));
  auto brightness = [](uint32_t c) { return int(c >> 16 & 255) + int(c >> 8 & 255) + int(c & 255); };
  // Beside the wall the halo's warm centre shows in both frames.
  EXPECT_GT(brightness(pixel(walled, sx, sy)), 500);
  EXPECT_GT(brightness(pixel(open, sx, sy)), 500);
  // Behind the wall only the wall shows; with the wall gone the halo does.
  EXPECT_LT(brightness(pixel(walled, hx, hy)), 450);
  EXPECT_GT(brightness(pixel(open, hx, hy)), 500);
  EXPECT_NE(pixel(walled, hx, hy), BACKGROUND & 0xFFFFFF) << "the wall stands there";
}

}  // namespace
