// The cut-scene mode drawn headless through OpenGL and read back: the letterbox bars at full fade on
// screens 640 and 1024 wide, and the wipe half way across, both ways. Frames are written as PNG
// files beside the test output.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/cut_scene_interface.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/frame_clock.h"
#include "game/config.h"
#include "game/display_mode.h"
#include "gui/renderer_2d.h"
#include "platform/os/os_path.h"
#include "tests/gui/screen_2d_frame.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"

namespace {

// The blue-grey is not black, so a bar or the wipe's black (0) can be told from the picture. Its
// channels add up to 32 + 48 + 64 = 144, the value grey() gives for an uncovered pixel.
constexpr uint32_t BACKGROUND = 0xFF203040u;

// The tests work on global objects: frame() moves the clock and the cut scene, draw() renders what
// the cut scene then holds, and at() reads single pixels from the result. TearDown has to put the
// globals back, because they outlive the fixture.
class CutSceneGlTest : public Screen2DGlTest {
 protected:
  void SetUp() override {
    Screen2DGlTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the lines below would go on with no working screen.
    if (HasFatalFailure()) return;
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    ASSERT_EQ(screen_2d.init(), 1);
    texture_array.init(config.texture_detail);
    frame_clock = FrameClock{};
    frame_clock.game_ms = 5000;
    for (CameraMotion& m : motions_) m.init();
    // The manager borrows the fixture's array. TearDown sets the pointer to null before the array
    // goes away with the fixture.
    camera_manager.motions = motions_;
    camera_manager.current_mode = 0;
    cut_scene_interface.init();
  }
  void TearDown() override {
    // A test may finish with a cut scene still playing, so it is stopped first, while the camera
    // array is still attached.
    cut_scene_interface.stop();
    cut_scene_interface.deinit();
    cut_scene_interface.reset();
    cut_scene_interface.wipe_at_start = cut_scene_interface.wipe_at_end = 0;
    cut_scene_interface.starting = cut_scene_interface.ending = cut_scene_interface.flip = 0;
    camera_manager.motions = nullptr;
    camera_manager.current_mode = CameraManager::FREE_MODE;
    camera_manager.display_flag = camera_manager.show_status_bars = camera_manager.show_name_labels = 1;
    // The layers hold the wipe texture's material until they go.
    screen_2d.deinit();
    texture_array.deinit();
    Screen2DGlTest::TearDown();
    cwd_.reset();
    use_test_imports();
  }
  // Both clock values are set before animate() runs, so the cut scene sees a game time and a frame
  // length that agree.
  static void frame(int32_t ms) {
    frame_clock.game_elapsed_ms = ms;
    frame_clock.game_ms += uint32_t(ms);
    cut_scene_interface.animate();
  }
  // The frame with the cut scene drawn; a screen smaller than 1024 x 768 lies centred in it.
  static std::vector<uint32_t> draw(const std::string& name) {
    // A test may draw twice. Emptying the layers keeps the first picture out of the second.
    screen_2d.clear_layers();
    cut_scene_interface.draw();
    return draw_screen_2d(name, BACKGROUND).pixels;
  }
  // Takes screen coordinates and adds the margin of the centred screen. At 640 x 480 the margins
  // are 192 and 144, so (0, 0) reads element 144 * 1024 + 192 = 147648. The alpha byte is dropped,
  // which is why expected colours are masked too. The point is not range-checked.
  static uint32_t at(const std::vector<uint32_t>& f, int x, int y) {
    const int ox = (1024 - display_mode.width) / 2, oy = (768 - display_mode.height) / 2;
    return f[size_t(y + oy) * 1024 + size_t(x + ox)] & 0xFFFFFF;
  }
  // The plain sum of the channels, 0 to 765, good for comparing two pixels but not a true
  // luminance.
  static int grey(uint32_t c) { return int(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)); }

  CameraMotion motions_[CameraManager::MODES];
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(CutSceneGlTest, TheBarsAtFullFadeTakeTheirShareOfTheScreenWidth) {
  struct Case {
    int width, height, bar;
  };
  // The bar grows with the width and not the height: 55 * 1024 / 640 = 88.
  for (const Case& c : {Case{640, 480, 55}, Case{1024, 768, 88}}) {
    display_mode.width = c.width;
    display_mode.height = c.height;
    ASSERT_TRUE(cut_scene_interface.start_at(frame_clock.game_ms, CutSceneInterface::FADE_IN, true, false, 0,
                                             0, 0, 100, 0, 0, false));
    // The limit of 200 frames, 3.2 seconds of game time, makes a fade that never fills fail at the
    // assertion below instead of looping for ever.
    for (int i = 0; i < 200 && cut_scene_interface.fade < 255.0f; ++i) frame(16);
    ASSERT_EQ(cut_scene_interface.fade, 255.0f);
    const std::vector<uint32_t> f = draw("cut_scene_bars_" + std::to_string(c.width));
    // Both sides of each bar edge are read at the left, middle and right columns. On the 640 x 480
    // screen rows 0 and 54 are black and 55 is picture, then 424 is picture and 425 and 479 are
    // black.
    for (int x : {0, c.width / 2, c.width - 1}) {
      EXPECT_EQ(at(f, x, 0), 0u) << c.width << ": top bar at " << x;
      EXPECT_EQ(at(f, x, c.bar - 1), 0u) << c.width << ": top bar's last row at " << x;
      EXPECT_EQ(at(f, x, c.bar), BACKGROUND & 0xFFFFFF) << c.width << ": below the top bar at " << x;
      EXPECT_EQ(at(f, x, c.height / 2), BACKGROUND & 0xFFFFFF) << c.width << ": the middle at " << x;
      EXPECT_EQ(at(f, x, c.height - c.bar - 1), BACKGROUND & 0xFFFFFF) << c.width << ": above the bottom bar";
      EXPECT_EQ(at(f, x, c.height - c.bar), 0u) << c.width << ": bottom bar's first row at " << x;
      EXPECT_EQ(at(f, x, c.height - 1), 0u) << c.width << ": bottom bar at " << x;
    }
    // A start is refused while a cut scene runs, so the next size needs this one stopped.
    cut_scene_interface.stop();
  }
}

TEST_F(CutSceneGlTest, TheWipeHalfWayLeavesBlackBehindItAndComesBackMirrored) {
  ASSERT_TRUE(cut_scene_interface.start_at(frame_clock.game_ms, CutSceneInterface::FADE_IN, true, false, 0, 0,
                                           0, 100, 0, 0, true));
  ASSERT_NE(cut_scene_interface.wipe_texture, nullptr);
  const int tw = cut_scene_interface.wipe_texture->width;
  // The shading checks read columns 2, tw / 2 and tw - 3 of the texture. A width above 8 keeps
  // them apart and in that order; 9 gives 2, 4 and 6.
  ASSERT_GT(tw, 8);
  const int half = (1024 - tw) / 2;
  while (cut_scene_interface.state == CutSceneInterface::FIRST_WIPE && cut_scene_interface.wipe_x > half)
    frame(16);
  // The sweep moves several pixels a frame and may pass the middle, so the samples are placed from
  // the position reached, not from `half`.
  int x = cut_scene_interface.wipe_x;
  std::vector<uint32_t> f = draw("cut_scene_wipe_half");
  // The picture still shows on the left; the texture's clear edge leads, its black edge follows into
  // the black it leaves behind; no bars yet.
  EXPECT_EQ(at(f, x - 4, 384), BACKGROUND & 0xFFFFFF);
  EXPECT_EQ(at(f, x - 4, 0), BACKGROUND & 0xFFFFFF);
  EXPECT_EQ(at(f, x + tw + 4, 384), 0u);
  EXPECT_EQ(at(f, 1023, 767), 0u);
  // Three columns inside the texture, from its leading edge to its trailing one, must get darker
  // as the black takes over.
  EXPECT_GT(grey(at(f, x + 2, 384)), grey(at(f, x + tw / 2, 384)));
  EXPECT_GT(grey(at(f, x + tw / 2, 384)), grey(at(f, x + tw - 3, 384)));

  // The end's sweep goes the other way with the texture mirrored: black on the left, the picture
  // coming back on the right.
  while (cut_scene_interface.state != CutSceneInterface::RUNNING && cut_scene_interface.is_active())
    frame(16);
  // The bars must be full before the end begins, since the last checks expect them opaque over the
  // returning picture.
  for (int i = 0; i < 200 && cut_scene_interface.fade < 255.0f; ++i) frame(16);
  ASSERT_TRUE(cut_scene_interface.end(frame_clock.game_ms, CutSceneInterface::FADE_OUT, false, true));
  ASSERT_EQ(cut_scene_interface.state, CutSceneInterface::SECOND_WIPE);
  while (cut_scene_interface.state == CutSceneInterface::SECOND_WIPE && cut_scene_interface.wipe_x < half)
    frame(16);
  x = cut_scene_interface.wipe_x;
  f = draw("cut_scene_wipe_back_half");
  EXPECT_EQ(at(f, x - 4, 384), 0u);
  EXPECT_EQ(at(f, x + tw + 4, 384), BACKGROUND & 0xFFFFFF);
  EXPECT_EQ(at(f, x + tw + 4, 0), 0u) << "the bars in opaque black";
  // The same three columns as before, now getting brighter to the right because the texture is
  // mirrored.
  EXPECT_LT(grey(at(f, x + 2, 384)), grey(at(f, x + tw / 2, 384)));
  EXPECT_LT(grey(at(f, x + tw / 2, 384)), grey(at(f, x + tw - 3, 384)));
}

}  // namespace
