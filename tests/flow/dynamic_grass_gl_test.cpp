// Grass in the sample valley: through the real wiring (walk areas, the grass table and its models)
// the field around a meadow point fills with tufts that stand on the ground, sway in the wind and
// fade toward the field's edge. The frames are written as a PNG sheet beside the test output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/grass_res.h"
#include "engine3d/light.h"
#include "engine3d/scene.h"
#include "flow/wiring.h"
#include "models/actor.h"
#include "tests/models/gl_scene.h"
#include "tests/models/mesh_gl_fixture.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/png_image.h"
#include "world/dynamic_grass.h"
#include "world/map_prop_types.h"
#include "world/world.h"
#include "world/world_imports.h"
#include "world/world_scene.h"

namespace {

constexpr uint32_t SKY = 0xFF304060;

class DynamicGrassGlTest : public MeshGlTest {};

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

// Pixels of the lower two thirds that differ from the bare ground's frame.
int changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (int y = SCREEN_H / 3; y < SCREEN_H; ++y)
    for (int x = 0; x < SCREEN_W; ++x)
      if (colour_distance(pixel(a, x, y), pixel(b, x, y)) > 24) ++n;
  return n;
}

TEST_F(DynamicGrassGlTest, TheMeadowFillsWithSwayingGrassThatFadesAtTheEdge) {
  wire_services();
  grass_res.init();
  {
    World world;
    world.init(1, "VALLEY\\VALLEY", "VALLEY\\VALLEY", nullptr);
    world.activate();
    add_sun(world);
    // A meadow west of the village, looked at from 450 units back and a little above.
    const D3DVECTOR target{6500, 9000, 0};
    world.update_visible_scenes_around(target);
    WorldScene* scene = nullptr;
    for (int i = 1; i <= world.scene_count(); ++i)
      if (world.scene(i)->box.contains(D3DVECTOR{target.x, target.y, 0})) scene = world.scene(i);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->state, WorldScene::LOADED);
    ASSERT_NE(scene->path_space(0), nullptr);
    ASSERT_STREQ(scene->ground_material(target.x, target.y), "grass");

    GlCamera camera(world.engine_scene());
    camera.set_clear(1, 1, SKY);
    camera.set_planes(10.0f, 6000.0f, 6000.0f);
    const float ground = 140.0f;
    camera.look(D3DVECTOR{target.x - 450, target.y, ground + 160}, 0.0f, 0.32f);
    const auto draw = [&] {
      camera.render();
      render_device.present();
      return read_front(render_device.device);
    };
    const std::vector<uint32_t> bare = draw();

    DynamicGrass& grass = dynamic_grass;
    grass.init(700, 1);
    grass.density = 100;
    grass.update_at(target, &world, 33);
    int with_actor = 0, vertices = 0;
    for (int i = 0; i < grass.cell_total(); ++i)
      if (const Actor* a = grass.cell(i).actor) {
        ++with_actor;
        vertices += a->plane->source->vertex_count;
      }
    // The whole field at once: most of its cells lie on the meadow.
    EXPECT_GE(grass.cell_total(), 40);
    EXPECT_GT(with_actor, grass.cell_total() / 2);
    EXPECT_GT(vertices, 1000);
    const std::vector<uint32_t> grown = draw();
    const int grassy = changed(grown, bare);
    EXPECT_GT(grassy, SCREEN_W * SCREEN_H / 40) << "the grass does not show";

    // Two seconds of wind later the tops stand elsewhere.
    const D3DVECTOR bend = grass.wind.bend;
    for (int i = 0; i < 40; ++i) grass.update_at(target, &world, 50);
    EXPECT_GT(length(grass.wind.bend - bend), 1.0f);
    const std::vector<uint32_t> swayed = draw();
    EXPECT_GT(changed(swayed, grown), 50) << "the wind moves nothing";

    // Cells near the target draw untinted, the field's edge fades.
    int tinted = 0, plain = 0;
    for (int i = 0; i < grass.cell_total(); ++i) {
      const GrassCell& c = grass.cell(i);
      if (!c.actor) continue;
      (c.actor->plane->get_tint_enabled() ? tinted : plain)++;
      if (c.actor->plane->get_tint_enabled()) {
        EXPECT_LT(c.actor->plane->get_tint() >> 24, 255u);
      }
    }
    EXPECT_GT(tinted, 0);
    EXPECT_GT(plain, 0);

    // Switched off, the ground is bare again.
    grass.enable(0);
    const std::vector<uint32_t> off = draw();
    EXPECT_LT(changed(off, bare), grassy / 20);

    save_test_frame(
        "dynamic_grass_valley",
        contact_sheet({bare.data(), grown.data(), swayed.data(), off.data()}, SCREEN_W, SCREEN_H, 2, 4));
    grass.deinit();
    world.deinit();
  }
  grass_res.deinit();
  free_prop_types();
}

}  // namespace
