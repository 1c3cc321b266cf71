// The sample fire and smoke drawn through the scene: two effects of the animation particle effect
// array, run for a fixed number of ticks from a fixed seed over an opaque floor, drawn headless and
// compared with the reference frame kept beside this test. The frame is written as a PNG beside the
// test output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine3d/camera.h"
#include "engine3d/light.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "tests/engine3d/scene_objects.h"
#include "tests/models/gl_scene.h"
#include "tests/models/mesh_gl_fixture.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/png_image.h"
#include "units/animation_particle_effect_array.h"

namespace {

constexpr int FRAME = 256;
constexpr uint32_t CLEAR_COLOUR = 0xFF182028u;
constexpr uint32_t FLOOR_COLOUR = 0xFF506070u;

class ParticleEffectGlTest : public MeshGlTest {
 protected:
  void TearDown() override {
    animation_particle_effect_array.clear();
    fire_.free(false);
    smoke_.free(false);
    camera_.deinit();
    scene_.free_all();
    MeshGlTest::TearDown();
  }

  static void compile(ParticleEmitter& e, const char* name) {
    std::ifstream in(source_dir() / "sample/pscript" / (std::string(name) + ".txt"), std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    e.create();
    ASSERT_TRUE(e.compile(text.str().c_str())) << name << ": " << particle_compile_message;
  }

  // One floor sector under an ambient light; the camera looks at the origin from the south, a little
  // above, over a 256 x 256 viewport.
  SceneSector* build_scene() {
    BBox bounds;
    bounds.min = {-1000, -1000, -10};
    bounds.max = {1000, 1000, 600};
    scene_.clear(&bounds);
    SceneSector* s = scene_.add_sector();
    s->init(bounds);
    auto* floor = new TestMesh("floor");
    floor->material.ambient = {0.25f, 0.3f, 0.35f, 1.0f};
    floor->add_floor(-1000, -1000, 1000, 1000, 10, FLOOR_COLOUR);
    s->set_mesh(floor);
    Light* ambient = scene_.add_light();
    ambient->init(Light::AMBIENT);
    ambient->colour = Colour(255, 255, 255, 255);
    camera_.init();
    camera_.set_viewport(nullptr, nullptr, 0, 0, FRAME - 1, FRAME - 1);
    camera_.set_scene(&scene_);
    camera_.set_clear(1, 1, CLEAR_COLOUR);
    CameraView v;
    v.target = {0, 0, 70};
    v.heading = 1.5707964f;
    v.pitch = 0.15f;
    v.distance = 330;
    camera_.set_view(v);
    return s;
  }

  PngImage draw() {
    for (int i = 0; i < 2; ++i) {
      camera_.render();
      render_device.present();
    }
    const std::vector<uint32_t> screen = read_front(render_device.device);
    PngImage out{FRAME, FRAME, std::vector<uint32_t>(size_t(FRAME) * FRAME)};
    for (int y = 0; y < FRAME; ++y)
      for (int x = 0; x < FRAME; ++x)
        out.pixels[size_t(y) * FRAME + x] = screen[size_t(y) * SCREEN_W + x] | 0xFF000000u;
    return out;
  }

  Scene scene_;
  Camera camera_;
  ParticleEmitter fire_, smoke_;
};

TEST_F(ParticleEffectGlTest, FireAndSmokeAfterFortyFiveTicksMatchTheReferenceFrame) {
  ASSERT_NO_FATAL_FAILURE(compile(fire_, "fire"));
  ASSERT_NO_FATAL_FAILURE(compile(smoke_, "smoke"));
  SceneSector* sector = build_scene();
  misc_2.set_seed(1234);
  frame_clock.game_ms = 50000;
  const float zero[3] = {0, 0, 0};
  const float fire_at[3] = {-60, 0, 0};
  const float smoke_at[3] = {60, 0, 0};
  const int32_t fire = animation_particle_effect_array.add(sector, &fire_, zero, fire_at, 1, 0.0f, 0, 0);
  const int32_t smoke = animation_particle_effect_array.add(sector, &smoke_, zero, smoke_at, 1, 0.0f, 0, 0);
  const PngImage empty = draw();
  for (int i = 0; i < 45; ++i) {
    frame_clock.game_ms += 33;
    frame_clock.game_elapsed_ms = 33;
    animation_particle_effect_array.process(&camera_);
  }
  EXPECT_GT(animation_particle_effect_array[fire]->system.live_count(), 20);
  EXPECT_GT(animation_particle_effect_array[smoke]->system.live_count(), 10);
  const PngImage frame = draw();
  save_test_frame("particle_fire_and_smoke", frame);

  // The effects show over the floor on their sides of the frame: the fire brighter and redder than
  // the floor, the smoke greyer.
  int fire_pixels = 0, smoke_pixels = 0;
  for (int y = 0; y < FRAME; ++y)
    for (int x = 0; x < FRAME; ++x) {
      const uint32_t c = frame.at(x, y), before = empty.at(x, y);
      if (colour_distance(c, before) < 24) continue;
      const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
      if (x < FRAME / 2 && r > b + 40) ++fire_pixels;
      if (x >= FRAME / 2 && std::abs(r - g) < 30 && std::abs(g - b) < 30) ++smoke_pixels;
    }
  EXPECT_GT(fire_pixels, 200);
  EXPECT_GT(smoke_pixels, 200);
  expect_matches_reference(frame, source_dir() / "tests/units/fixtures/particle_fire_and_smoke.png", 100,
                           2.0);
}

}  // namespace
