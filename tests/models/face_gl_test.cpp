// The knight's face (the sample's face morph on the units' knight model) moved by a spoken line's
// lip-sync track and drawn headless close up: the jaw open at the line's start and closed at its
// end differ in the face and nowhere else, and the same time drawn twice is the same picture. The
// frames are written side by side as a PNG beside the test output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/render_device.h"
#include "media/media_imports.h"
#include "media/speech_script.h"
#include "models/actor.h"
#include "models/morph.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/models/actor_gl_fixture.h"
#include "tests/models/gl_scene.h"
#include "tests/support/png_image.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF203040u;

class FaceGlTest : public ActorGlTest {
 protected:
  void SetUp() override {
    ActorGlTest::SetUp();
    knight_.load("UNIT\\", "KNIGHT", 0, 1, &walk_);
    // The speech scripts reach the morphs as the program's wiring connects them.
    MediaImports& m = media_imports;
    m.find_morph = [](Actor* a, const char* name) { return a ? a->find_morph(name) : nullptr; };
    m.morph_target_count = [](Morph* f) { return f->target_count(); };
    m.find_morph_target = [](Morph* f, const char* name) { return f->find_target(name); };
    m.set_morph_weights = [](Morph* f, const float* w) { f->set_weights(w); };
    m.blend_morph_weights = [](Morph* f, const float* w, uint32_t start, int32_t duration) {
      f->blend_to_weights(w, start, uint32_t(duration));
    };
  }
  void TearDown() override {
    actors_.clear();
    knight_.free();
    ActorGlTest::TearDown();
  }

  // The body standing in its first pose, its face looking at the camera.
  std::vector<uint32_t> draw(Actor& a) {
    a.action_start = game_clock;  // the same pose in every frame: only the face moves
    GpuLight light;
    light.type = D3DLIGHT_DIRECTIONAL;
    light.diffuse = {1, 1, 1, 1};
    light.direction = {0.4f, 0.7f, -0.5f};
    render_device.device->set_light(0, &light);
    render_device.device->light_enable(0, 1);
    render_device.device->set_render_state(D3DRS_AMBIENT, 0xFF505050);
    GlCamera camera;
    camera.look(D3DVECTOR{0, -34, 84}, 1.5707964f, 0.0f);
    begin_frame(camera, BACKGROUND);
    for (int pass = 1; pass <= 2; ++pass) a.render(camera, pass);
    render_device.device->end_scene();
    render_device.present();
    return read_front(render_device.device);
  }

  ActorDef knight_;
};

TEST_F(FaceGlTest, ASpokenLineMovesTheKnightsFace) {
  Actor& a = make(knight_);
  a.animation = &walk_;
  a.set_action(&walk_, "DEFAULT", game_clock, 1, 0, 0.0f);
  a.add_morph("FACE", "UNIT\\", "FACE", nullptr);
  ASSERT_NE(a.find_morph("FACE"), nullptr);
  SpeechScript line;
  const std::string text = "time,text,FACE\n0.0s,The ram,OPEN[100]\n0.5s,is ready.,OPEN[50]\n1.1s,,REST\n";
  ASSERT_TRUE(line.load_text(text.data(), int32_t(text.size())));
  line.set_model(&a);
  line.play();
  const uint32_t start = game_clock;
  std::vector<PngImage> frames;
  for (const uint32_t at : {0u, 1200u}) {
    game_clock = start + at;
    line.update();
    frames.push_back(PngImage{SCREEN_W, SCREEN_H, draw(a)});
  }
  // The closed face again a tick later: nothing moves any more.
  game_clock = start + 1300;
  line.update();
  frames.push_back(PngImage{SCREEN_W, SCREEN_H, draw(a)});
  save_test_frame("knight_face_open_closed_closed", side_by_side({&frames[0], &frames[1], &frames[2]}));
  EXPECT_TRUE(line.is_done());

  int covered = 0, differing = 0, differing_again = 0;
  int top = SCREEN_H, bottom = -1;
  for (int y = 0; y < SCREEN_H; ++y)
    for (int x = 0; x < SCREEN_W; ++x) {
      const uint32_t open = frames[0].at(x, y), closed = frames[1].at(x, y);
      covered += (open & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF);
      if (colour_distance(open, closed) > 24) {
        ++differing;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
      differing_again += colour_distance(closed, frames[2].at(x, y)) > 2;
    }
  EXPECT_GT(covered, SCREEN_W * SCREEN_H / 8) << "the head fills the picture";
  EXPECT_GT(differing, 2000) << "the open jaw and the closed one";
  EXPECT_GT(top, SCREEN_H / 3) << "only the lower face moves";
  EXPECT_EQ(differing_again, 0);
}

}  // namespace
