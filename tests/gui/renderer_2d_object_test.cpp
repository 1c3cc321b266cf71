// 3D actors in the 2D layers: placed at a screen pixel and the middle depth of their layer, turned
// and scaled, standing in the layer's sector until the next flush.
#include <gtest/gtest.h>

#include <string>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "game/display_mode.h"
#include "gui/renderer_2d.h"
#include "tests/engine3d/scene_objects.h"
#include "tests/gui/screen_2d_fixture.h"
#include "tests/platform_v3d/v3d_test_env.h"

namespace {

class Renderer2DObjectTest : public Screen2DTest {
 protected:
  static SceneSector& sector(int n) { return *screen_2d.layer_scene->sector(n); }
};

TEST_F(Renderer2DObjectTest, ActorsStandInTheirLayerUntilTheFlush) {
  TestActor a("a"), b("b");
  // The layer depth slice: (16385 - 1) / 10.
  const float slice = (screen_2d.far_orthographic - screen_2d.near_plane) / 10.0f;
  struct Case {
    TestActor* actor;
    int16_t x, y;
    int layer;
    float heading, pitch, roll, scale;
  };
  const Case cases[] = {
      {&a, 100, 50, 3, 0.0f, 0.0f, 0.0f, 2.0f},
      {&b, 512, 384, 10, 1.2f, -0.4f, 0.3f, 0.5f},
  };
  for (const Case& c : cases) {
    const std::string what = c.actor->name;
    ASSERT_EQ(screen_2d.draw_object(c.x, c.y, c.layer, c.actor, c.heading, c.pitch, c.roll, c.scale), 1);
    EXPECT_EQ(c.actor->sector, &sector(c.layer)) << what;
    EXPECT_EQ(sector(c.layer).last_actor(), c.actor) << what;
    const D3DMATRIX& m = *c.actor->frame->get_world_matrix();
    // Translation: the pixel moved to the centred frame, the layer's middle depth.
    EXPECT_FLOAT_EQ(m.m[3][0], float(c.x) - 512.0f) << what;
    EXPECT_FLOAT_EQ(m.m[3][1], float(c.y) - 384.0f) << what;
    EXPECT_NEAR(m.m[3][2], (float(c.layer) - 0.5f) * slice, 1e-2f) << what;
    // Rotation of the angles times the uniform scale.
    D3DMATRIX r;
    matrix_rotation_angles(r, c.heading, c.pitch, c.roll);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], r.m[i][j] * c.scale, 1e-5f) << what << i << j;
  }
  // Adding it again in the same frame keeps one entry; another layer moves it there.
  ASSERT_EQ(screen_2d.draw_object(0, 0, 3, &a, 0, 0, 0, 1), 1);
  EXPECT_EQ(sector(3).first_actor(), &a);
  EXPECT_EQ(sector(3).next_actor(&a), nullptr);
  ASSERT_EQ(screen_2d.draw_object(0, 0, 1, &a, 0, 0, 0, 1), 1);
  EXPECT_EQ(sector(3).first_actor(), nullptr);
  EXPECT_EQ(a.sector, &sector(1));
  // The flush empties the layers of actors too.
  screen_2d.clear_layers();
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(sector(n).first_actor(), nullptr) << n;
  EXPECT_EQ(a.sector, nullptr);
  EXPECT_EQ(b.sector, nullptr);
}

TEST_F(Renderer2DObjectTest, NoActorFrameOrLayerAddsNothing) {
  TestActor a("a");
  EXPECT_EQ(screen_2d.draw_object(0, 0, 1, nullptr, 0, 0, 0, 1), 0);
  EXPECT_EQ(screen_2d.draw_object(0, 0, 0, &a, 0, 0, 0, 1), 0);
  EXPECT_EQ(screen_2d.draw_object(0, 0, 11, &a, 0, 0, 0, 1), 0);
  TestActor frameless("frameless");
  frameless.frame = nullptr;
  EXPECT_EQ(screen_2d.draw_object(0, 0, 1, &frameless, 0, 0, 0, 1), 0);
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(sector(n).first_actor(), nullptr) << n;
  // Before init there are no layers at all.
  screen_2d.deinit();
  EXPECT_EQ(screen_2d.draw_object(0, 0, 1, &a, 0, 0, 0, 1), 0);
}

}  // namespace
