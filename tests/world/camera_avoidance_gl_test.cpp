// The hero camera keeps a wall out of its view: a red wall stands between the point the camera
// looks at (a green marker) and the eye. Without the obstacle pass the wall fills the middle of the
// picture; with it the camera comes forward and up, and the marker shows. The frames are written as
// a PNG sheet beside the test output.
#include <gtest/gtest.h>

#include <vector>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "tests/models/gl_scene.h"
#include "tests/models/mesh_gl_fixture.h"
#include "tests/support/one_sector_scene.h"
#include "tests/support/png_image.h"
#include "world/camera_motion.h"
#include "world/water_array.h"

namespace {

constexpr uint32_t RED = 0xFFFF0000, GREEN = 0xFF00FF00, SKY = 0xFF3060A0;

Plane* coloured_plane() {
  auto* p = new Plane(1, 0);
  p->init(0, 0, 0, 1);
  // Drawn unlit in its vertex colours.
  const int32_t m = p->add_materials(1);
  p->material(m).render_mode = 5;
  p->material(m).stage_mode = 0;
  return p;
}

class CameraAvoidanceGlTest : public MeshGlTest {};

TEST_F(CameraAvoidanceGlTest, AWallBetweenTheHeroAndTheCameraShortensTheView) {
  Scene scene;
  SceneSector* sector = one_sector_scene(scene, D3DVECTOR{-3000, -3000, -1000}, D3DVECTOR{3000, 3000, 1000});
  // The wall at x = -100: one face toward the point (the one the camera's segment meets), one toward
  // the eye (the one it sees).
  Plane* wall = coloured_plane();
  add_facing_quad(*wall, D3DVECTOR{-100, 0, 150}, D3DVECTOR{0, 300, 0}, D3DVECTOR{0, 0, 250}, RED, 0);
  add_facing_quad(*wall, D3DVECTOR{-100, 0, 150}, D3DVECTOR{0, -300, 0}, D3DVECTOR{0, 0, 250}, RED, 0);
  wall->mark_changed(0xFFFFFFFFu);
  sector->set_mesh(wall);
  // The hero's marker at the point, facing the eye.
  std::unique_ptr<Plane> marker(coloured_plane());
  add_facing_quad(*marker, D3DVECTOR{0, 0, 100}, D3DVECTOR{0, -40, 0}, D3DVECTOR{0, 0, 60}, GREEN, 0);
  marker->mark_changed(0xFFFFFFFFu);

  CameraView placed;
  placed.target = D3DVECTOR{0, 0, 100};
  placed.heading = 0.0f;
  placed.pitch = 0.3f;
  placed.distance = 300.0f;
  std::vector<std::vector<uint32_t>> frames;
  for (int avoid = 0; avoid <= 1; ++avoid) {
    SCOPED_TRACE(avoid ? "with the obstacle pass" : "without");
    CameraMotion hero;
    hero.init();
    hero.avoidance_off = avoid ? 0 : 1;
    hero.ground_pitch = 0.4363323f, hero.ground_lift = 30.0f, hero.ground_reach = 100.0f;
    hero.scene = &scene;
    hero.start(placed, placed, 0);
    hero.update(0);
    GlCamera camera;
    camera.set_view(hero.get_saved());
    camera.update_projection();
    frames.push_back(draw_frame(camera, {wall, marker.get()}, SKY));
    // The point looked at lies in the middle of the picture; the marker is lifted with the camera.
    const uint32_t middle = pixel(frames.back(), SCREEN_W / 2, SCREEN_H / 2 + (avoid ? 40 : 0));
    EXPECT_LT(colour_distance(middle, avoid ? GREEN & 0xFFFFFF : RED & 0xFFFFFF), 60) << std::hex << middle;
    EXPECT_EQ(hero.get_saved().distance < 300.0f, avoid == 1);
    camera.deinit();
  }
  save_test_frame("camera_avoidance_wall",
                  contact_sheet({frames[0].data(), frames[1].data()}, SCREEN_W, SCREEN_H, 2, 2));
  scene.free_all();
}

}  // namespace
