// The world services the 3D core reaches: the light system's time-of-day keys and scattering blocks,
// and the camera manager's distance limit.
#include "world/light_system.h"

#include <gtest/gtest.h>

#include "engine3d/camera.h"
#include "world/camera_manager.h"

namespace {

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
  ASSERT_NE(ls.key(2), nullptr);
  EXPECT_EQ(ls.key(2)->scatter.sun_intensity, 7.0f);
  EXPECT_EQ(ls.key(0), nullptr);
  EXPECT_EQ(ls.key(3), nullptr);
  ls.clear_keys();
  EXPECT_EQ(ls.key_count(), 0);
}

TEST(CameraManagerTest, TheDistanceLimitIsAQuarterOfTheViewDistance) {
  CameraManager manager;
  manager.view_distance = 2000;
  main_camera.distance_limit_on = 0;
  manager.update_distance_limit();
  EXPECT_EQ(main_camera.distance_limit, 500.0f);
  EXPECT_EQ(main_camera.distance_limit_on, 1);
  // Without a device or scene nothing is drawn.
  manager.draw();
}

}  // namespace
