// Actors drawn headless and read back: sixteen barrels drawn as one batch against sixteen single
// draws, and a barrel fading toward the background. Frames are written as PNG files beside the test
// output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/scene_services.h"
#include "engine3d/texture_array.h"
#include "foundation/async_reader.h"
#include "game/config.h"
#include "models/actor.h"
#include "models/actor_batch.h"
#include "models/actor_def.h"
#include "models/anim_def.h"
#include "models/bone_name_table.h"
#include "models/mesh_environment.h"
#include "models/model.h"
#include "models/plane.h"
#include "platform/os/os_path.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/models/gl_scene.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/gl_device.h"
#include "tests/support/png_image.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF203040u;

uint32_t game_clock = 0;

class ActorGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(create_gl_render_device());
    texture_array.init(config.texture_detail);
    async_reader.init();
    bone_name_res.load_built_in();
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    mesh_environment = MeshEnvironment{};
    game_clock = 5000;
    mesh_environment.game_time_ms = [] { return game_clock; };
    actor_hooks = ActorHooks{};
    actor_hooks.frame_game_ms = [] { return 33u; };
    Light::reset_ambient_list();
    scene_services = SceneServices();
    scene_services.shadow_option = [] { return 3; };
    walk_.load("ANIM\\", "FIGURE", 0);
    figure_.load("MODEL\\UNIT\\", "FIGURE", 0, 1, &walk_);
    barrel_.load("MODEL\\PROP\\", "BARREL", 0, 0, nullptr);
  }
  void TearDown() override {
    actors_.clear();
    scene_.free_all();
    camera_.deinit();
    figure_.free();
    barrel_.free();
    walk_.free();
    for (uint32_t s = 0; s < 8; ++s) render_device.device->set_texture(s, nullptr);
    texture_array.deinit();
    render_device.release();
    Light::reset_ambient_list();
    scene_services = SceneServices();
    actor_hooks = ActorHooks{};
    mesh_environment = MeshEnvironment{};
    cwd_.reset();
    os::Path::forget_listings();
    bone_name_res.free();
    async_reader.shutdown();
    leak_check_now();
  }

  Actor& make(ActorDef& def, int kind = 0) {
    actors_.push_back(std::make_unique<Actor>());
    Actor& a = *actors_.back();
    a.definition = &def;
    a.kind = kind;
    a.init();
    return a;
  }

  ActorDef figure_, barrel_;
  AnimDef walk_;
  Scene scene_;
  Camera camera_;
  Light* sun_ = nullptr;
  std::vector<std::unique_ptr<Actor>> actors_;
  std::unique_ptr<ScopedCwd> cwd_;
};

PngImage side_by_side(const std::vector<const PngImage*>& frames) {
  const int cw = SCREEN_W / 2, ch = SCREEN_H / 2;
  PngImage sheet{cw * int(frames.size()), ch, {}};
  sheet.pixels.assign(size_t(sheet.width) * size_t(ch), 0);
  for (size_t f = 0; f < frames.size(); ++f)
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x)
        sheet.pixels[size_t(y) * size_t(sheet.width) + f * size_t(cw) + size_t(x)] =
            frames[f]->pixels[size_t(y * 2) * SCREEN_W + size_t(x * 2)];
  return sheet;
}

// Sixteen barrels in a 4 x 4 grid, drawn in passes 1 and 2 through the batch or one by one.
std::vector<uint32_t> draw_barrels(GlCamera& camera, std::vector<Actor*>& barrels, bool batched) {
  GpuDevice* device = render_device.device;
  GpuViewport vp;
  vp.width = SCREEN_W;
  vp.height = SCREEN_H;
  device->set_viewport(&vp);
  device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, BACKGROUND, 1.0f, 0);
  device->begin_scene();
  const GpuMatrix view = gpu_matrix(camera.get_d3d_view_matrix()),
                  proj = gpu_matrix(camera.get_d3d_projection_matrix());
  device->set_transform(D3DTS_VIEW, &view);
  device->set_transform(D3DTS_PROJECTION, &proj);
  for (int pass = 1; pass <= 2; ++pass) {
    ActorBatchList list;
    for (Actor* a : barrels)
      if (!batched || !ActorBatch::add(*a->definition, *a, camera, pass, list)) a->render(camera, pass);
    ActorBatch::flush_list(list, camera, pass);
  }
  device->end_scene();
  render_device.present();
  return read_front(device);
}

void light_the_device() {
  GpuLight light;
  light.type = D3DLIGHT_DIRECTIONAL;
  light.diffuse = {1, 1, 1, 1};
  light.direction = {0.5f, 0.4f, -0.6f};
  render_device.device->set_light(0, &light);
  render_device.device->light_enable(0, 1);
  render_device.device->set_render_state(D3DRS_AMBIENT, 0xFF505050);
}

TEST_F(ActorGlTest, SixteenBatchedPropsMatchSixteenSingleDraws) {
  std::vector<Actor*> barrels;
  for (int i = 0; i < 16; ++i) {
    Actor& a = make(barrel_, Actor::KIND_ITEM);
    a.set_position_xyz(float(i % 4) * 90.0f - 135.0f, float(i / 4) * 90.0f - 135.0f, 0.0f);
    a.set_heading(0.3f * float(i));
    barrels.push_back(&a);
  }
  light_the_device();
  GlCamera camera;
  camera.look(D3DVECTOR{-600, 0, 420}, 0.0f, 0.6f);
  const std::vector<uint32_t> single = draw_barrels(camera, barrels, false);
  const std::vector<uint32_t> batched = draw_barrels(camera, barrels, true);
  const PngImage a{SCREEN_W, SCREEN_H, single}, b{SCREEN_W, SCREEN_H, batched};
  save_test_frame("actor_batch_single_and_batched", side_by_side({&a, &b}));
  int covered = 0, differing = 0;
  for (size_t i = 0; i < single.size(); ++i) {
    if ((single[i] & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF)) ++covered;
    if (colour_distance(single[i], batched[i]) > 2) ++differing;
  }
  EXPECT_GT(covered, 20000);
  EXPECT_LT(differing, covered / 500);
}

TEST_F(ActorGlTest, FadingActorBlendsTowardTheBackground) {
  light_the_device();
  GlCamera camera;
  camera.look(D3DVECTOR{-300, 0, 45}, 0.0f, 0.0f);
  std::vector<PngImage> frames;
  std::vector<int> distances;
  for (uint32_t elapsed : {0u, 400u, 800u, 990u}) {
    actors_.clear();
    Actor& a = make(barrel_, Actor::KIND_ITEM);
    a.fade_rate = -1.0f;
    a.fade_start = game_clock - elapsed;
    std::vector<Actor*> one{&a};
    frames.push_back(PngImage{SCREEN_W, SCREEN_H, draw_barrels(camera, one, false)});
    distances.push_back(colour_distance(frames.back().at(SCREEN_W / 2, SCREEN_H / 2), BACKGROUND));
  }
  save_test_frame("actor_fade_out", side_by_side({&frames[0], &frames[1], &frames[2], &frames[3]}));
  EXPECT_GT(distances[0], 40);
  for (size_t i = 1; i < distances.size(); ++i) EXPECT_LT(distances[i], distances[i - 1]) << i;
  EXPECT_LT(distances.back(), 8);
}

}  // namespace
