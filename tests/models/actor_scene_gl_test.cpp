// An actor in a scene drawn headless and read back: the sample figure walking on a floor under a
// sun, at two times of its walk, and the stencil shadow it casts on the floor behind it (and
// nowhere else). Frames are written as PNG files beside the test output.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "models/actor.h"
#include "tests/engine3d/scene_objects.h"
#include "tests/models/actor_gl_fixture.h"
#include "tests/support/png_image.h"

namespace {

constexpr uint32_t FLOOR_COLOUR = 0xFFB4B4B4u;
constexpr uint32_t BACKGROUND = 0xFF203040u;

int brightness(uint32_t c) {
  return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255);
}

// The floor as the world's scene meshes are drawn: marked for the shadows (the stencil reference of
// marked objects), so that the stencil shadows darken it while actors stay unmarked.
class MarkedFloor : public TestMesh {
 public:
  MarkedFloor() : TestMesh("floor") {}
  void render(Camera& camera, int type, int flags) override {
    const int bits = render_device.stencil_bits;
    if (bits >= 4) render_device.device->set_render_state(D3DRS_STENCILREF, 1u << (bits - 1));
    TestMesh::render(camera, type, flags);
  }
};

class ActorSceneGlTest : public ActorGlTest {
 protected:
  // One floor sector under an ambient light and a shadow-casting sun; the camera looks at the
  // origin from the south-west, above.
  void build_scene() {
    BBox bounds;
    bounds.min = {-1000, -1000, -10};
    bounds.max = {1000, 1000, 400};
    scene_.clear(&bounds);
    scene_.set_shadows(1);
    SceneSector* s = scene_.add_sector();
    sector_ = s;
    s->init(bounds);
    auto* floor = new MarkedFloor();
    floor->material.ambient = {0.706f, 0.706f, 0.706f, 1.0f};
    floor->add_floor(-1000, -1000, 1000, 1000, 10, FLOOR_COLOUR);
    s->set_mesh(floor);
    sun_ = add_ambient_and_sun(scene_, 80, 0.9f);
    camera_.init();
    camera_.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    camera_.set_scene(&scene_);
    camera_.set_clear(1, 1, BACKGROUND);
    CameraView v;
    v.target = {0, 0, 80};
    v.heading = 0.45f;
    v.pitch = 0.35f;
    v.distance = 500;
    camera_.set_view(v);
  }

  SceneSector* sector_ = nullptr;
};

TEST_F(ActorSceneGlTest, WalkingFigureCastsItsShadowBehindItselfOnly) {
  build_scene();
  Actor& figure = make(figure_, Actor::KIND_UNIT);
  figure.set_position({0, 0, 0});
  figure.set_action(&walk_, "WALK", game_clock, 1, 0, 0.0f);
  sector_->add_actor(&figure);

  const PngImage early = draw_scene_twice(camera_);
  game_clock += 300;
  const PngImage later = draw_scene_twice(camera_);
  figure.set_shadow(0);
  const PngImage unshadowed = draw_scene_twice(camera_);
  figure.set_shadow(1);
  save_test_frame("actor_walk_and_shadow", side_by_side({&early, &later, &unshadowed}));

  // Two times of the walk give two pictures.
  int moved = 0, covered = 0;
  for (size_t i = 0; i < early.pixels.size(); ++i) {
    if (colour_distance(early.pixels[i], later.pixels[i]) > 40) ++moved;
    if (colour_distance(unshadowed.pixels[i], BACKGROUND) > 8) ++covered;
  }
  EXPECT_GT(moved, 500);

  // The shadow only darkens: no pixel is brighter with it, and the darker ones lie on the floor
  // away from the sun.
  int darker = 0, brighter = 0;
  for (size_t i = 0; i < later.pixels.size(); ++i) {
    const int d = brightness(later.pixels[i]) - brightness(unshadowed.pixels[i]);
    if (d < -30) ++darker;
    if (d > 30) ++brighter;
  }
  EXPECT_GT(darker, 1000);
  EXPECT_EQ(brighter, 0);
  // The sun's direction: the floor point where the figure's middle casts its shadow is darkened,
  // the point as far on the sun's side is not.
  const GpuVector3& d = sun_->record().direction;
  ASSERT_LT(d.z, 0.0f);
  const float reach = 45.0f / -d.z;  // the middle of the 90-unit figure
  const D3DVECTOR behind{d.x * reach, d.y * reach, 0.0f};
  const D3DVECTOR before{-d.x * reach, -d.y * reach, 0.0f};
  int32_t bx = 0, by = 0, fx = 0, fy = 0;
  ASSERT_TRUE(camera_.project_point(behind, bx, by, nullptr));
  ASSERT_TRUE(camera_.project_point(before, fx, fy, nullptr));
  EXPECT_LT(brightness(later.at(bx, by)) + 60, brightness(unshadowed.at(bx, by)));
  EXPECT_EQ(later.at(fx, fy) & 0xFFFFFF, unshadowed.at(fx, fy) & 0xFFFFFF);
  figure.deinit();
}

}  // namespace
