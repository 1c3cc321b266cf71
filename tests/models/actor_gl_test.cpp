// Actors drawn headless and read back: sixteen barrels drawn as one batch against sixteen single
// draws, and a barrel fading toward the background. Frames are written as PNG files beside the test
// output.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine3d/render_device.h"
#include "models/actor.h"
#include "models/actor_batch.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/models/actor_gl_fixture.h"
#include "tests/models/gl_scene.h"
#include "tests/support/png_image.h"

namespace {

// Renders barrels through the real device and judges the pixels read back. One test draws the same
// sixteen actors singly and then as a batch, and compares the two images; the other draws one
// barrel at four ages of its fade and follows the colour at the screen centre. Both go through
// draw_barrels, which needs the light set beforehand.
constexpr uint32_t BACKGROUND = 0xFF203040u;

// Sixteen barrels in a 4 x 4 grid, drawn in passes 1 and 2 through the batch or one by one.
std::vector<uint32_t> draw_barrels(GlCamera& camera, std::vector<Actor*>& barrels, bool batched) {
  begin_frame(camera, BACKGROUND);
  for (int pass = 1; pass <= 2; ++pass) {
    ActorBatchList list;
    // When batched is false, add is not called at all. When it is true, an actor that add turns
    // down is drawn singly, so none is lost; the gathered ones are drawn by the flush after the
    // loop.
    for (Actor* a : barrels)
      if (!batched || !ActorBatch::add(*a->definition, *a, camera, pass, list)) a->render(camera, pass);
    ActorBatch::flush_list(list, camera, pass);
  }
  render_device.device->end_scene();
  render_device.present();
  return read_front(render_device.device);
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
    // Column and row come from i: barrel 5 is in column 1 and row 1, at x = y = 90 - 135 = -45.
    // The headings differ, so a batch that mixed up its copies' matrices would show.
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
  // Two empty frames would also match, so the barrels must first cover enough pixels. With 20500
  // covered, fewer than 41 may differ.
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
    // The clock stands still and the start is moved back instead: at 5000, an age of 400 means a
    // start of 4600.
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
