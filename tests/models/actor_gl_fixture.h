// The fixture of the actor pixel tests: the sample actors on the OpenGL render device, with a scene
// and a camera for the tests that draw through them; and contact sheets of the frames they keep.
#pragma once

#include <vector>

#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/texture_array.h"
#include "foundation/frame_clock.h"
#include "game/config.h"
#include "tests/models/gl_scene.h"
#include "tests/models/sample_actors.h"
#include "tests/support/gl_device.h"
#include "tests/support/png_image.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"

class ActorGlTest : public SampleActorsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(create_gl_render_device());
    texture_array.init(config.texture_detail);
    open_sample_data();
    game_clock = 5000;
    frame_clock.game_elapsed_ms = 33;
    Light::reset_ambient_list();
    use_test_imports();
    engine_imports.shadow_option = [] { return 3; };
    load_sample_definitions();
  }
  void TearDown() override {
    actors_.clear();
    scene_.free_all();
    camera_.deinit();
    free_samples();
    for (uint32_t s = 0; s < 8; ++s) render_device.device->set_texture(s, nullptr);
    texture_array.deinit();
    render_device.release();
    Light::reset_ambient_list();
    use_test_imports();
    close_sample_data();
    leak_check_now();
  }

  // The game time the meshes see, in milliseconds.
  // The frame clock's game time.
  static inline uint32_t& game_clock = frame_clock.game_ms;
  Scene scene_;
  Camera camera_;
  Light* sun_ = nullptr;
};

// The frames at half size, side by side left to right.
inline PngImage side_by_side(const std::vector<const PngImage*>& frames) {
  std::vector<const uint32_t*> pixels;
  for (const PngImage* f : frames) pixels.push_back(f->pixels.data());
  return contact_sheet(pixels, SCREEN_W, SCREEN_H, 2, int(frames.size()));
}
