// The sample valley drawn by a camera that flies east across it while the world streams its scenes
// around the point below the camera: the ground ahead appears, the scenes behind are released. The
// frames are written as a PNG sheet beside the test output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine3d/light.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "models/plane.h"
#include "tests/models/gl_scene.h"
#include "tests/models/mesh_gl_fixture.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/png_image.h"
#include "world/terrain.h"
#include "world/water_array.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

constexpr uint32_t CLEAR_BLACK = 0xFF000000;

class WorldValleyGlTest : public MeshGlTest {};

// The sun the light sets give the area at midday, and a little ambient light beside it.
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
      if (c != (CLEAR_BLACK & 0xFFFFFF)) ++n.ground;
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
  GlCamera camera(world.engine_scene());
  camera.set_clear(1, 1, CLEAR_BLACK);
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
  // Where the road fords the river, the river and the lake beyond it fill a part of the view.
  EXPECT_GT(most_water, SCREEN_W / 2 * SCREEN_H / 2 / 50);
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

namespace {

struct View {
  const char* what;
  D3DVECTOR eye;
  float heading, pitch;
};

// Ground sectors of the loaded scenes: their meshes, lightmaps, lights, projectors and merged props.
struct SceneContent {
  int ground = 0, lightmapped = 0, blended = 0, lights = 0, projectors = 0, prop_vertices = 0;
};

SceneContent content_of(const WorldScene& s) {
  SceneContent n;
  for (int i = 1; i <= s.sector_count(); ++i) {
    const SceneSector* sector = s.sector(i);
    n.lights += sector->light_count();
    n.projectors += sector->projector_count();
    if (const auto* props = dynamic_cast<const Plane*>(sector->far_mesh))
      n.prop_vertices += props->vertex_count;
    const auto* ground = dynamic_cast<const Plane*>(sector->mesh);
    if (!ground || std::strcmp(s.sector_name(i), "Water") == 0) continue;
    ++n.ground;
    for (int m = 0; m < ground->material_count; ++m) {
      const Material& mat = ground->material(m);
      if ((mat.stage_mode == 18 && mat.textures[1]) || (mat.stage_mode == 19 && mat.textures[2])) {
        ++n.lightmapped;
        break;
      }
    }
    for (int m = 0; m < ground->material_count; ++m)
      if ((ground->material(m).stage_mode == 17 || ground->material(m).stage_mode == 19) &&
          ground->material(m).textures[1]) {
        ++n.blended;
        break;
      }
  }
  return n;
}

TEST_F(WorldValleyGlTest, TheValleyShowsLitGroundPropsLightsAProjectorAndWater) {
  ASSERT_TRUE(terrain::lightmaps_supported());
  World world;
  world.init(1, "VALLEY\\VALLEY", "VALLEY\\VALLEY", nullptr);
  world.activate();
  GlCamera camera(world.engine_scene());
  camera.set_clear(1, 1, CLEAR_BLACK);
  camera.set_planes(10.0f, 14000.0f, 14000.0f);

  const View views[] = {{"the village", {8300, 12250, 650}, 0.0f, 0.25f},
                        {"the keep", {7300, 20000, 1500}, 0.5f, 0.45f},
                        {"the lake", {17500, 10500, 700}, 0.0f, 0.12f}};
  std::vector<std::vector<uint32_t>> frames;
  for (const View& v : views) {
    SCOPED_TRACE(v.what);
    world.update_visible_scenes_around(v.eye);
    camera.look(v.eye, v.heading, v.pitch);
    camera.render();
    render_device.present();
    frames.push_back(read_front(render_device.device));
  }

  // Every loaded scene's ground is lightmapped; the hills blend rock into grass.
  SceneContent total;
  for (int i = 1; i <= world.scene_count(); ++i) {
    const WorldScene& s = *world.scene(i);
    if (s.state != WorldScene::LOADED) continue;
    const SceneContent n = content_of(s);
    SCOPED_TRACE(s.name);
    EXPECT_EQ(n.ground, 16);
    EXPECT_EQ(n.lightmapped, 16);
    total.blended += n.blended;
    total.lights += n.lights;
    total.projectors += n.projectors;
    total.prop_vertices += n.prop_vertices;
  }
  EXPECT_GT(total.blended, 0);
  // Seven houses, each with its lamp; the keep's one projector; trees, houses and walls merged.
  EXPECT_EQ(total.lights, 7);
  EXPECT_EQ(total.projectors, 1);
  EXPECT_GT(total.prop_vertices, 1000);
  // The lake and the river are water regions with their meshes.
  for (const D3DVECTOR& p : {D3DVECTOR{22000, 10500, 0}, D3DVECTOR{17000, 17000, 0}}) {
    const WaterRegion* r = water_array.find_region(p, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->sector, nullptr);
    EXPECT_NE(r->sector->mesh, nullptr);
  }
  // The lake view is mostly water below the horizon.
  int water = 0;
  for (int y = SCREEN_H * 2 / 3; y < SCREEN_H; y += 2)
    for (int x = 0; x < SCREEN_W; x += 2) {
      const uint32_t c = pixel(frames[2], x, y);
      if ((c & 255) > ((c >> 16) & 255) + 40) ++water;
    }
  EXPECT_GT(water, SCREEN_W / 2 * SCREEN_H / 6 / 4);

  std::vector<const uint32_t*> pixels;
  for (const auto& f : frames) pixels.push_back(f.data());
  save_test_frame("world_valley_places", contact_sheet(pixels, SCREEN_W, SCREEN_H, 2, 3));
  // The keep (its walls and tower merged, the banner projected onto its courtyard, the lightmapped
  // hill around it) against the reference kept beside this test.
  PngImage keep;
  keep.width = SCREEN_W;
  keep.height = SCREEN_H;
  keep.pixels = frames[1];
  const PngImage quarter = half_size(half_size(keep));
  save_test_frame("world_valley_keep", quarter);
  expect_matches_reference(quarter, source_dir() / "tests/world/fixtures/valley_keep.png", 100, 3.0);
  world.deinit();
  water_array.deinit();
}

}  // namespace
