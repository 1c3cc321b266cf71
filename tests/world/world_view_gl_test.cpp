// The sample valley through the camera manager, lit by the light system: the same view at noon and
// at night differs as the light sets say (the scene's sun takes each set's colour, and the night
// set's sun direction, which points up, puts the moon in the sky), and as the wanted view distance
// drops, the far clip comes nearer and the fog eases in over the ground. The frames are written as
// PNG sheets beside the test output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine3d/light.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sprite.h"
#include "engine3d/surface.h"
#include "flow/test_world.h"
#include "platform/gpu/gpu_gl.h"
#include "tests/models/gl_scene.h"
#include "tests/models/mesh_gl_fixture.h"
#include "tests/support/png_image.h"
#include "tests/support/test_imports.h"
#include "world/camera_manager.h"
#include "world/light_system.h"
#include "world/world.h"
#include "world/world_imports.h"
#include "world/world_scene.h"

namespace {

class WorldViewGlTest : public MeshGlTest {
 protected:
  void SetUp() override {
    MeshGlTest::SetUp();
    world.init(1, "VALLEY\\VALLEY", "VALLEY\\VALLEY", nullptr);
    world.activate();
    main_camera.init();
    back_buffer.attach(render_device.back_surface);
    depth_buffer.attach(render_device.depth_surface);
    main_camera.set_viewport(&back_buffer, &depth_buffer, 0, 0, SCREEN_W - 1, SCREEN_H - 1);
    main_camera.set_fog_flag2(1);
    camera_manager.world = &world;
    camera_manager.init();
    view.target = D3DVECTOR{9000.0f, 15800.0f, 250.0f};
    view.pitch = 0.22f;
    view.distance = 1500.0f;
    CameraMotion& free_camera = camera_manager.camera(CameraManager::FREE_MODE);
    free_camera.start(view, view, 0);
    // The scenes around the view, as a part's start loads them (the draw reads no file).
    world.update_visible_scenes_around(view.target);
  }
  void TearDown() override {
    light_system.deinit();
    camera_manager.deinit();
    camera_manager.world = nullptr;
    main_camera.deinit();
    world.deinit();
    back_buffer.release();
    depth_buffer.release();
    MeshGlTest::TearDown();
  }
  std::vector<uint32_t> frame() {
    camera_manager.draw();
    render_device.present();
    return read_front(render_device.device);
  }
  // The view a New Game opens on, with the scenes around it loaded.
  void look_from_new_game_view() {
    CameraView start;
    start.target = D3DVECTOR{(world.box.min.x + world.box.max.x) / 2 - 1500.0f,
                             (world.box.min.y + world.box.max.y) / 2, 250.0f};
    start.pitch = 0.22f;
    start.distance = 1500.0f;
    camera_manager.camera(CameraManager::FREE_MODE).start(start, start, 0);
    world.update_visible_scenes_around(start.target);
  }
  // Pixels of the lower half that the white fog has covered.
  static int fogged(const std::vector<uint32_t>& f) {
    int n = 0;
    for (int y = SCREEN_H / 3; y < SCREEN_H; y += 2)
      for (int x = 0; x < SCREEN_W; x += 2) {
        const uint32_t c = pixel(f, x, y);
        if ((c >> 16 & 255) > 200 && (c >> 8 & 255) > 200 && (c & 255) > 200) ++n;
      }
    return n;
  }

  World world;
  CameraView view;
};

TEST_F(WorldViewGlTest, NoonAndNightFromTheSameCameraDifferAsTheLightSetsSay) {
  world_imports.create_sprite = [](const char* texture, const D3DVECTOR& point, float size) {
    return create_sky_sprite(texture, point, size);
  };
  world_imports.move_sprite = [](SceneSprite* sprite, const D3DVECTOR& point) {
    move_sky_sprite(sprite, point);
  };
  // Find the moon of the night set, then face it: the view that projects it nearest the middle
  // of the upper half.
  light_system.apply_time(DayClock{60.0f, 0.0f, 1440.0f});
  frame();
  ASSERT_NE(light_system.moon, nullptr);
  // The moon stays 1500 units from the eye along the night sun's direction.
  const float* d = light_system.current.scatter.sun_direction;
  const float heading = std::atan2(d[1], d[0]), pitch = std::atan2(d[2], std::hypot(d[0], d[1]));
  bool facing = false;
  for (float hs : {1.0f, -1.0f})
    for (float ps : {1.0f, -1.0f}) {
      if (facing) break;
      CameraView v = view;
      v.distance = 0.0f;
      v.heading = hs * heading;
      v.pitch = ps * (pitch - 0.15f);
      main_camera.set_view(v);
      const D3DVECTOR eye = main_camera.eye_position();
      const D3DVECTOR moon_at{eye.x + 1500 * d[0], eye.y + 1500 * d[1], eye.z + 1500 * d[2]};
      int32_t x = 0, y = 0;
      float depth = 0;
      if (main_camera.project_point(moon_at, x, y, &depth) && y < SCREEN_H / 2) {
        facing = true;
        view = v;
      }
    }
  ASSERT_TRUE(facing);
  camera_manager.camera(CameraManager::FREE_MODE).start(view, view, 0);

  light_system.apply_time(DayClock{720.0f, 0.0f, 1440.0f});
  const std::vector<uint32_t> noon = frame();
  EXPECT_EQ(light_system.current.name_text(), "Noon");
  EXPECT_EQ(light_system.moon, nullptr) << "no moon by day";
  const Colour noon_sun = world.engine_scene()->light(1)->colour;

  light_system.apply_time(DayClock{60.0f, 0.0f, 1440.0f});
  EXPECT_EQ(light_system.current.name_text(), "Night");
  frame();  // the moon is made before this draw and shows from the next
  const std::vector<uint32_t> night = frame();
  ASSERT_NE(light_system.moon, nullptr);
  // The scene's sun light (after the world's own light) took each set's colour.
  const Colour night_sun = world.engine_scene()->light(1)->colour;
  EXPECT_EQ(noon_sun.r, 255);
  EXPECT_EQ(night_sun.r, 40);
  EXPECT_EQ(night_sun.b, 90);
  // Where the moon stands the night frame is pale; at noon that spot is sky.
  int32_t mx = 0, my = 0;
  float depth = 0;
  ASSERT_TRUE(main_camera.project_point(light_system.moon->world_position(), mx, my, &depth));
  int changed = 0;
  for (int y = my - 8; y <= my + 8; ++y)
    for (int x = mx - 8; x <= mx + 8; ++x) changed += pixel(noon, x, y) != pixel(night, x, y);
  EXPECT_GT(changed, 17 * 17 / 2);
  const uint32_t moon = pixel(night, mx, my);
  EXPECT_GT(int(moon >> 16 & 255) + int(moon >> 8 & 255), 400) << std::hex << moon;
  // The sky follows the set as well: away from the moon, the night sky is far darker than noon's.
  auto sky_brightness = [&](const std::vector<uint32_t>& f) {
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < SCREEN_H / 4; y += 2)
      for (int x = 0; x < SCREEN_W; x += 2) {
        if (std::abs(x - mx) < 24 && std::abs(y - my) < 24) continue;
        const uint32_t c = pixel(f, x, y);
        sum += double((c >> 16 & 255) + (c >> 8 & 255) + (c & 255));
        ++n;
      }
    return sum / double(n);
  };
  EXPECT_LT(sky_brightness(night), 0.6 * sky_brightness(noon));
  save_test_frame("world_view_noon_night",
                  contact_sheet({noon.data(), night.data()}, SCREEN_W, SCREEN_H, 2, 2));
  light_system.deinit();
  use_test_imports();
}

// The view a New Game opens on: a tree near the middle and lightmapped ground beside it. From
// noon to night the ground darkens much as the tree does, since the same lights reach both.
TEST_F(WorldViewGlTest, TheGroundDarkensAtNightAsTheTreeBesideItDoes) {
  look_from_new_game_view();
  light_system.apply_time(DayClock{720.0f, 0.0f, 1440.0f});
  const std::vector<uint32_t> noon = frame();
  light_system.apply_time(DayClock{60.0f, 0.0f, 1440.0f});
  const std::vector<uint32_t> night = frame();
  save_test_frame("world_view_ground_and_tree",
                  contact_sheet({noon.data(), night.data()}, SCREEN_W, SCREEN_H, 2, 2));
  // Mean brightness of a window.
  auto level = [](const std::vector<uint32_t>& f, int x0, int y0, int x1, int y1) {
    double sum = 0.0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t c = pixel(f, x, y);
        sum += double((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)) / 3.0;
        ++n;
      }
    return sum / double(n);
  };
  // The tree's crown, and the grass left of it.
  const double tree = level(night, 620, 380, 690, 480) / level(noon, 620, 380, 690, 480);
  const double ground = level(night, 300, 560, 500, 700) / level(noon, 300, 560, 500, 700);
  std::printf("night / noon: tree %.3f, ground %.3f\n", tree, ground);
  // The tree's side in view faces away from the night sun, so it may darken more than the ground
  // facing up; lightmapped ground that kept its daylight stays at about 0.9 of noon.
  EXPECT_LT(ground, 2.0 * tree);
  EXPECT_GT(ground, 0.5 * tree);
}

// The warm-up behind the load screen draws every scene of the valley unseen: the New Game view
// drawn after it meets no state combination for the first time, at noon or at night, and the
// warm-up leaves the loaded scenes and the picture as they were.
TEST_F(WorldViewGlTest, AfterTheWarmUpTheStartViewDrawsNoNewStateCombination) {
  look_from_new_game_view();
  light_system.apply_time(DayClock{720.0f, 0.0f, 1440.0f});
  auto loaded = [&] {
    std::vector<int> states;
    for (int i = 1; i <= world.scene_count(); ++i) states.push_back(world.scene(i)->state);
    return states;
  };
  const std::vector<int> before = loaded();
  const GpuGlStats cold = gpu_gl_stats(render_device.device);
  camera_manager.warm_up();
  const GpuGlStats warm = gpu_gl_stats(render_device.device);
  EXPECT_GT(warm.variants_drawn, cold.variants_drawn);
  EXPECT_EQ(warm.draws, cold.draws) << "the warm-up drew where it shows";
  EXPECT_EQ(loaded(), before);
  const std::vector<uint32_t> noon = frame();
  light_system.apply_time(DayClock{60.0f, 0.0f, 1440.0f});
  frame();
  const GpuGlStats played = gpu_gl_stats(render_device.device);
  EXPECT_EQ(played.variants_drawn, warm.variants_drawn);
  EXPECT_EQ(played.programs_built, warm.programs_built);
  // A second warm-up draws nothing new, and the noon picture is the same after it.
  camera_manager.warm_up();
  EXPECT_EQ(gpu_gl_stats(render_device.device).variants_drawn, played.variants_drawn);
  light_system.apply_time(DayClock{720.0f, 0.0f, 1440.0f});
  EXPECT_EQ(frame(), noon);
}

// Taken in steps of the streaming budget, as the load screen takes it, the warm-up ends with the
// loaded scenes as they were; then the places of the valley where a fading far mesh meets the
// sector's torches (one or two point lights beside the sun) draw no combination for the first time.
TEST_F(WorldViewGlTest, AfterTheWarmUpInStepsNoPlaceOfTheValleyDrawsANewStateCombination) {
  auto loaded = [&] {
    std::vector<int> states;
    for (int i = 1; i <= world.scene_count(); ++i) states.push_back(world.scene(i)->state);
    return states;
  };
  const std::vector<int> before = loaded();
  camera_manager.begin_warm_up();
  int steps = 0;
  while (camera_manager.warm_up_step(camera_manager.stream_budget_us)) ++steps;
  EXPECT_GT(steps, world.scene_count()) << "a scene a step at least";
  EXPECT_EQ(loaded(), before);
  EXPECT_FALSE(world.releasing());
  const uint64_t warm = gpu_gl_stats(render_device.device).variants_drawn;
  const struct {
    float x, y;
  } places[] = {{1065, 5120}, {13015, 15360}, {12187, 15360}, {10445, 15360}, {9639, 15360}, {18000, 7070}};
  for (const auto& at : places) {
    CameraView v = view;
    v.target = D3DVECTOR{at.x, at.y, 250.0f};
    camera_manager.camera(CameraManager::FREE_MODE).start(v, v, 0);
    world.update_visible_scenes_around(v.target);
    frame();
    EXPECT_EQ(gpu_gl_stats(render_device.device).variants_drawn, warm) << "at x " << at.x << " y " << at.y;
  }
}

TEST_F(WorldViewGlTest, FogEasesInAsTheViewDistanceDrops) {
  std::vector<std::vector<uint32_t>> frames;
  std::vector<float> distances;
  frames.push_back(frame());
  distances.push_back(camera_manager.view_distance);
  camera_manager.fog_distance = 1200.0f;
  for (int shot = 0; shot < 3; ++shot) {
    for (int tick = 0; tick < 40; ++tick) camera_manager.ease_view_distance(50, 720.0f, false);
    frames.push_back(frame());
    distances.push_back(camera_manager.view_distance);
  }
  for (size_t i = 1; i < frames.size(); ++i) {
    SCOPED_TRACE(distances[i]);
    EXPECT_LT(distances[i], distances[i - 1]);
    EXPECT_GT(fogged(frames[i]), fogged(frames[i - 1]));
  }
  std::vector<const uint32_t*> pixels;
  for (const auto& f : frames) pixels.push_back(f.data());
  save_test_frame("world_view_fog_easing", contact_sheet(pixels, SCREEN_W, SCREEN_H, 2, 4));
}

}  // namespace
