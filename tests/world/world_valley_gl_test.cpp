// The sample valley drawn by a camera that flies east across it while the world streams its scenes
// around the point below the camera: the ground ahead appears, the scenes behind are released. The
// frames are written as a PNG sheet beside the test output.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine3d/light.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "tests/models/gl_scene.h"
#include "tests/models/mesh_gl_fixture.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/png_image.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF000000;

class WorldValleyGlTest : public MeshGlTest {};

// The sun the light sets give the area at midday, and a little ambient light beside it.
void add_sun(World& world) {
  Light* sun = world.engine_scene()->add_light();
  sun->init(Light::DIRECTIONAL);
  sun->colour = Colour{255, 248, 230, 255};
  sun->heading = 0.7f;
  sun->pitch = 0.9f;
  sun->invalidate();
  world.engine_scene()->set_sun_light(sun);
  Light* ambient = world.engine_scene()->add_light();
  ambient->init(Light::AMBIENT);
  ambient->colour = Colour{90, 90, 100, 255};
  ambient->invalidate();
}

// Pixels of the lower half that show green ground (grass), blue ground (water) and any ground at all.
struct GroundCount {
  int grass = 0;
  int water = 0;
  int ground = 0;
};

GroundCount count_ground(const std::vector<uint32_t>& frame) {
  GroundCount n;
  for (int y = SCREEN_H / 2; y < SCREEN_H; ++y)
    for (int x = 0; x < SCREEN_W; x += 2) {
      const uint32_t c = pixel(frame, x, y);
      const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
      if (c != (BACKGROUND & 0xFFFFFF)) ++n.ground;
      if (g > r + 20 && g > b + 20) ++n.grass;
      if (b > r + 60 && b > g + 30) ++n.water;
    }
  return n;
}

TEST_F(WorldValleyGlTest, FlyingEastLoadsTheGroundAheadAndReleasesTheScenesBehind) {
  World world;
  world.init(1, "VALLEY\\VALLEY", "VALLEY\\VALLEY", nullptr);
  world.activate();
  ASSERT_EQ(world.scene_count(), 9);
  add_sun(world);
  GlCamera camera(world.engine_scene());
  camera.set_clear(1, 1, BACKGROUND);
  camera.set_planes(10.0f, 14000.0f, 14000.0f);

  std::vector<std::vector<uint32_t>> frames;
  std::set<std::string> released;
  std::set<std::string> loaded_before;
  int most_water = 0;
  for (float x = 6000; x <= 28500; x += 4500) {
    const D3DVECTOR below{x, 15800, 0};
    world.update_visible_scenes_around(below);
    std::set<std::string> loaded;
    for (int i = 1; i <= world.scene_count(); ++i)
      if (world.scene(i)->state == WorldScene::LOADED) loaded.insert(world.scene(i)->name);
    for (const std::string& n : loaded_before)
      if (!loaded.count(n)) released.insert(n);
    loaded_before = loaded;
    // Eye above the valley floor, looking east and a little down.
    camera.look(D3DVECTOR{x - 1500, 15800, 1100}, 0.0f, 0.22f);
    camera.render();
    render_device.present();
    frames.push_back(read_front(render_device.device));
    const GroundCount ground = count_ground(frames.back());
    SCOPED_TRACE(testing::Message() << "x " << x);
    // The lower half is ground, most of it grass; the sky stands above it.
    EXPECT_GT(ground.ground, SCREEN_W / 2 * SCREEN_H / 2 * 9 / 10);
    EXPECT_GT(ground.grass, SCREEN_W / 2 * SCREEN_H / 2 / 3);
    EXPECT_NE(pixel(frames.back(), SCREEN_W / 2, 4), pixel(frames.back(), SCREEN_W / 2, SCREEN_H - 4));
    // The sky is blue at the top and paler towards the horizon.
    const uint32_t top = pixel(frames.back(), SCREEN_W / 2, 4),
                   low = pixel(frames.back(), SCREEN_W / 2, SCREEN_H / 5);
    EXPECT_GT(int(top & 255), int(top >> 16 & 255) + 30);
    EXPECT_GT(int(low >> 16 & 255), int(top >> 16 & 255));
    most_water = std::max(most_water, ground.water);
  }
  // Where the road fords the river, the river and the lake beyond it fill a good part of the view.
  EXPECT_GT(most_water, SCREEN_W / 2 * SCREEN_H / 2 / 20);
  // The camera crossed from the middle column of scenes into the eastern one: the western column
  // was released on the way, and nothing of it stays in the engine scene.
  EXPECT_TRUE(released.count("s00") && released.count("s01") && released.count("s02"));
  for (int i = 1; i <= world.engine_scene()->sector_count(); ++i)
    EXPECT_GE(world.engine_scene()->sector(i)->exact_box.min.x, 10240.0f);
  std::vector<const uint32_t*> pixels;
  for (const auto& f : frames) pixels.push_back(f.data());
  save_test_frame("world_valley_flight", contact_sheet(pixels, SCREEN_W, SCREEN_H, 2, 3));
  world.deinit();
}

}  // namespace
