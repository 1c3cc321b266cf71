// The world services the 3D core reaches through its hooks: the light system's time-of-day keys and
// scattering blocks, the camera manager's distance limit, and the installed hooks.
#include "engine3d/scene_services.h"

#include <gtest/gtest.h>

#include "engine3d/camera.h"
#include "game/config.h"
#include "game/sys.h"
#include "world/camera_manager.h"
#include "world/light_system.h"
#include "world/scene_services_install.h"

namespace {

// These tests drive the light system and camera manager directly, then reach the same kind of
// state through the global hook table. Key numbers start at 1, and a failed name search gives -1
// while a failed number lookup gives null. The hook test works on shared globals, so it saves the
// hook table before installing and puts it back last.
TEST(LightSystemTest, KeysAreFoundByNameWithoutRegardToCase) {
  LightSystem ls;
  ScatterParams noon, storm;
  noon.sun_intensity = 100;
  storm.sun_intensity = 7;
  EXPECT_EQ(ls.find_key("Lightning"), -1);
  EXPECT_EQ(ls.add_key("Noon", noon), 1);
  EXPECT_EQ(ls.add_key("Lightning", storm), 2);
  EXPECT_EQ(ls.find_key("lightning"), 2);
  EXPECT_EQ(ls.find_key("NOON"), 1);
  EXPECT_EQ(ls.find_key("Dusk"), -1);
  EXPECT_EQ(ls.find_key(nullptr), -1);
  // Asserted rather than expected, because the next line dereferences the key.
  ASSERT_NE(ls.key(2), nullptr);
  EXPECT_EQ(ls.key(2)->scatter.sun_intensity, 7.0f);
  // With two keys, 1 and 2 are valid, so 0 and 3 are the nearest numbers out of range.
  EXPECT_EQ(ls.key(0), nullptr);
  EXPECT_EQ(ls.key(3), nullptr);
  ls.clear_keys();
  EXPECT_EQ(ls.key_count(), 0);
}

TEST(CameraManagerTest, TheDistanceLimitIsAQuarterOfTheViewDistance) {
  CameraManager manager;
  manager.view_distance = 2000;
  // Switched off first, so the 1 checked below can only come from the update.
  main_camera.distance_limit_on = 0;
  manager.update_distance_limit();
  // 2000 / 4 = 500.
  EXPECT_EQ(main_camera.distance_limit, 500.0f);
  EXPECT_EQ(main_camera.distance_limit_on, 1);
  // Without a device or scene nothing is drawn.
  manager.draw();
}

TEST(SceneServicesTest, InstalledHooksAnswerFromTheGameAndTheWorld) {
  const SceneServices saved = scene_services;
  install_scene_services();
  sys.game_clock = 1234;
  sys.display_frames = 56;
  config.set_defaults();
  config.shadow_detail = 2;
  config.water_detail = 1;
  EXPECT_EQ(scene_services.get_game_clock(), 1234u);
  EXPECT_EQ(scene_services.get_frame_number(), 56);
  EXPECT_EQ(scene_services.get_shadow_option(), 2);
  EXPECT_EQ(scene_services.get_water_quality(), 1);
  // Comparing addresses shows that the hook hands out the light system's own block, not a copy.
  EXPECT_EQ(scene_services.scatter_params(), &light_system.scatter_params());
  // Keys left in the global light system would spoil the null check that follows.
  light_system.clear_keys();
  EXPECT_EQ(scene_services.lightning_scatter_params(), nullptr);
  ScatterParams storm;
  storm.hg_g = 0.1f;
  light_system.add_key("LIGHTNING", storm);
  ASSERT_NE(scene_services.lightning_scatter_params(), nullptr);
  EXPECT_EQ(scene_services.lightning_scatter_params()->hg_g, 0.1f);
  light_system.clear_keys();
  sys.game_clock = 0;
  sys.display_frames = 0;
  scene_services = saved;
}

}  // namespace
