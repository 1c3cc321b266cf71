// Water waves: the box around the controlled unit, the sector each shown wave goes into, and the
// shared model kept across remove_all.
#include <gtest/gtest.h>

#include "engine3d/scene_sector.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"
#include "world/water_array.h"
#include "world/water_wave_array.h"

namespace {

BBox box_of(float x0, float y0, float x1, float y1, float z) {
  BBox b;
  b.min = D3DVECTOR{x0, y0, z};
  b.max = D3DVECTOR{x1, y1, z};
  return b;
}

TEST(WaterWaveTest, WavesInTheBoxAroundTheUnitAreShownInTheirWatersSector) {
  WaterWaveArray waves;
  SceneSector lake, own;
  lake.init(box_of(-5000, -5000, 5000, 5000, 0));
  own.init(box_of(-5000, -5000, 5000, 5000, 0));
  water_array.deinit();
  // A lake west of the unit; east of it no water.
  water_array.add(0, box_of(-3000, -1000, -200, 1000, 0), &lake);
  struct Case {
    const char* what;
    D3DVECTOR at;
    bool shown;
    SceneSector* sector;
  };
  const Case cases[] = {
      {"on the lake", {-500, 0, 0}, true, &lake},
      {"a corner of the box", {-800, 800, 800}, true, &lake},
      {"800.1 away on one axis", {-800.1f, 0, 0}, false, nullptr},
      {"near the lake's edge: within 800 of it", {500, 0, 0}, true, &lake},
      {"no region within 800 of it: the unit's own sector", {700, 800, -800}, true, &own},
      {"far east", {2000, 0, 0}, false, nullptr},
  };
  for (const Case& c : cases) waves.add(c.at.x, c.at.y, c.at.z, 0.3f, 0.0f, 0.0f);
  // The lake's region widened by 800 reaches x 600.
  waves.update_around(D3DVECTOR{0, 0, 0}, &own);
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    Actor* a = waves.actor(i + 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->is_visible() != 0, c.shown);
    if (c.shown) {
      EXPECT_EQ(a->sector, c.sector);
    }
    if (!c.shown) {
      EXPECT_EQ(a->sector, nullptr);  // a hidden wave stays where it was
    }
  }
  // Without any region the unit's sector takes them.
  water_array.deinit();
  waves.update_around(D3DVECTOR{0, 0, 0}, &own);
  EXPECT_EQ(waves.actor(1)->sector, &own);
  // A wave that moves out of the box is hidden and stays in its sector.
  waves.actor(1)->set_position(D3DVECTOR{3000, 0, 0});
  waves.update_around(D3DVECTOR{0, 0, 0}, &own);
  EXPECT_EQ(waves.actor(1)->is_visible(), 0);
  EXPECT_EQ(waves.actor(1)->sector, &own);
  waves.remove_all();
  EXPECT_EQ(own.first_actor(), nullptr);
  EXPECT_EQ(lake.first_actor(), nullptr);
  EXPECT_EQ(waves.size(), 0);
  // After remove_all new waves are added at once.
  EXPECT_EQ(waves.add(0, 0, 0, 0, 0, 0), 1);
  waves.free();
}

TEST(WaterWaveTest, NothingIsShownWithoutAControlledUnit) {
  WaterWaveArray waves;
  waves.loaded = 1;  // the model is not needed to place waves
  waves.add(0, 0, 0, 0, 0, 0);
  waves.actor(1)->set_visible(0);
  waves.update();  // the stand-ins answer no controlled unit
  EXPECT_EQ(waves.actor(1)->is_visible(), 0);
  waves.free();
  EXPECT_EQ(waves.loaded, 0);
}

}  // namespace

namespace {

TEST(WaterWaveSampleTest, TheWaveModelAndItsAnimationLoadOnce) {
  ScopedCwd cwd(sample_data_dir());
  WaterWaveArray waves;
  waves.load();
  waves.load();
  EXPECT_EQ(waves.loaded, 1);
  EXPECT_EQ(waves.model, nullptr);  // nothing until a scene places a wave
  const int recno = waves.add(100, 200, 0, 0.5f, 0, 0);
  ASSERT_NE(waves.model, nullptr);
  ASSERT_NE(waves.animation, nullptr);
  ActorDef* model = waves.model;
  waves.add(0, 0, 0, 0, 0, 0);
  EXPECT_EQ(waves.model, model);
  Actor* a = waves.actor(recno);
  ASSERT_NE(a->plane, nullptr);
  EXPECT_EQ(a->animation, waves.animation);
  // Remove_all keeps the model: the next wave needs no load.
  waves.remove_all();
  EXPECT_EQ(waves.model, model);
  EXPECT_EQ(waves.add(0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(waves.model, model);
  waves.free();
  EXPECT_EQ(waves.model, nullptr);
}

}  // namespace
