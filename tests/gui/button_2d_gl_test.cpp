// Push buttons drawn headless through OpenGL at 1024 x 768 with replayed input: the four state
// pictures of the sample table at their pixels, and a button sliding in that reaches its place in
// the number of frames its speed gives. Frames are written as PNG files beside the test output.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "flow/sys.h"
#include "foundation/frame_clock.h"
#include "foundation/game_set.h"
#include "game/config.h"
#include "game/display_mode.h"
#include "gui/bmp_res.h"
#include "gui/button_2d.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"
#include "platform/input/replay_input_backend.h"
#include "platform/os/os_path.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/gui/screen_2d_frame.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/gl_device.h"
#include "tests/support/png_image.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t BACKGROUND = 0x203040u;
// The quarters of the sample picture WIDGETS, each framed by one white pixel.
constexpr uint32_t UP_COLOUR = 0xC03020u;
constexpr uint32_t DOWN_COLOUR = 0x20A040u;
constexpr uint32_t HOVER_COLOUR = 0x2050C0u;
constexpr uint32_t DISABLED_COLOUR = 0x808080u;
constexpr uint32_t FRAME_COLOUR = 0xFFFFFFu;

class Button2DGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_mode_ = display_mode;
    saved_elapsed_ = frame_clock.elapsed_ms;
    set_display_mode(0);
    ASSERT_EQ(display_mode.width, 1024);
    ASSERT_EQ(display_mode.height, 768);
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    ASSERT_NO_FATAL_FAILURE(create_gl_render_device());
    ASSERT_EQ(screen_2d.init(), 1);
    texture_array.init(config.texture_detail);
    // The screen loads its textures by name when it loads its pictures.
    texture_ = texture_array.get_texture("WIDGETS", 1, 0);
    ASSERT_NE(texture_, nullptr);
    game_set.init();
    BmpRes::interface_set = 0;
    ASSERT_EQ(res_.open("WIDGETS"), 1);
    mouse.init(nullptr, &source_, display_mode);
    for (ButtonClick& c : mouse.click) c = {};
    mouse.left = mouse.right = 0;
  }
  void TearDown() override {
    mouse.deinit();
    res_.close();
    game_set.free();
    BmpRes::interface_set = 0;
    screen_2d.deinit();
    for (uint32_t s = 0; s < 8; ++s) render_device.device->set_texture(s, nullptr);
    if (texture_) texture_array.release(texture_);
    texture_array.deinit();
    render_device.release();
    cwd_.reset();
    os::Path::forget_listings();
    display_mode = saved_mode_;
    frame_clock.elapsed_ms = saved_elapsed_;
  }
  // One frame's input event.
  void input_frame() {
    source_.clock_ms += 33;
    mouse.poll();
    mouse.next_event();
  }
  void move_mouse(int x, int y) { source_.mouse_move(x - mouse.x, y - mouse.y); }
  // Renders the layers over the background, reads the frame back and keeps it as a PNG.
  std::vector<uint32_t> render(const std::string& name) {
    return draw_screen_2d(name, 0xFF000000u | BACKGROUND).pixels;
  }
  static uint32_t at(const std::vector<uint32_t>& f, int x, int y) {
    return f[size_t(y) * 1024 + size_t(x)] & 0xFFFFFF;
  }
  // The 32 x 16 picture at (x, y): framed in white, filled with `fill`, background around it.
  static void expect_picture(const std::vector<uint32_t>& f, int x, int y, uint32_t fill) {
    EXPECT_EQ(at(f, x, y), FRAME_COLOUR);
    EXPECT_EQ(at(f, x + 31, y), FRAME_COLOUR);
    EXPECT_EQ(at(f, x, y + 15), FRAME_COLOUR);
    EXPECT_EQ(at(f, x + 31, y + 15), FRAME_COLOUR);
    EXPECT_EQ(at(f, x + 1, y + 1), fill);
    EXPECT_EQ(at(f, x + 30, y + 14), fill);
    EXPECT_EQ(at(f, x + 16, y + 8), fill);
    EXPECT_EQ(at(f, x - 1, y + 8), BACKGROUND);
    EXPECT_EQ(at(f, x + 32, y + 8), BACKGROUND);
    EXPECT_EQ(at(f, x + 16, y - 1), BACKGROUND);
    EXPECT_EQ(at(f, x + 16, y + 16), BACKGROUND);
  }

  DisplayMode saved_mode_;
  uint32_t saved_elapsed_ = 0;
  std::unique_ptr<ScopedCwd> cwd_;
  Texture* texture_ = nullptr;
  BmpRes res_;
  input::ReplayInputBackend source_;
};

TEST_F(Button2DGlTest, FourStatesAtThePixelsOfTheirPictures) {
  Button2D b;
  ASSERT_EQ(b.create(200, 300, &res_, "BTN_UP", "BTN_DN", "BTN_HV", "BTN_DIS", 1, 0, 0, 1, 1, 1), 1);
  // Up: the mouse elsewhere.
  move_mouse(10, 10);
  input_frame();
  EXPECT_EQ(b.poll(0, 0, -1, 0, 0, 0), 0) << "not drawn yet";
  ASSERT_EQ(b.draw(1, 7), 1);
  expect_picture(render("gui_button_up"), 200, 300, UP_COLOUR);
  // Hover: the mouse over it.
  move_mouse(210, 305);
  input_frame();
  EXPECT_EQ(b.poll(0, 0, -1, 0, 0, 0), 0);
  ASSERT_EQ(b.draw(1, 7), 1);
  expect_picture(render("gui_button_hover"), 200, 300, HOVER_COLOUR);
  // Down: pressed inside; the press itself answers nothing in push mode.
  source_.mouse_button(0, true);
  input_frame();
  EXPECT_EQ(b.poll(0, 0, -1, 0, 0, 0), 0);
  EXPECT_EQ(b.down, 1);
  ASSERT_EQ(b.draw(1, 7), 1);
  expect_picture(render("gui_button_down"), 200, 300, DOWN_COLOUR);
  // Held there for a while it stays down.
  input_frame();
  EXPECT_EQ(b.poll(0, 0, -1, 0, 0, 0), 0);
  ASSERT_EQ(b.draw(1, 7), 1);
  expect_picture(render("gui_button_held"), 200, 300, DOWN_COLOUR);
  // Released inside: the click; then disabled.
  source_.mouse_button(0, false);
  input_frame();
  EXPECT_EQ(b.poll(0, 0, -1, 0, 0, 0), 1);
  b.flags.disable();
  ASSERT_EQ(b.draw(1, 7), 1);
  expect_picture(render("gui_button_disabled"), 200, 300, DISABLED_COLOUR);
  // Half faded: the picture's alpha is scaled by the widget's.
  b.flags.enable();
  move_mouse(10, 10);
  input_frame();
  b.alpha = 0.5f;
  ASSERT_EQ(b.draw(1, 7), 1);
  const std::vector<uint32_t> faded = render("gui_button_faded");
  const int red = int((at(faded, 216, 308) >> 16) & 255);
  EXPECT_NEAR(red, (0xC0 + 0x20) / 2, 3);
}

TEST_F(Button2DGlTest, SlidingInReachesItsPlaceInTheFramesItsSpeedGives) {
  // From x = -64 to x = 400 at 1200 px/s in 33 ms frames: 39.6 px a frame, so 464 px take
  // ceil(464 / 39.6) = 12 frames; the move ends in the frame after.
  Button2D b;
  ASSERT_EQ(b.create(-64, 300, &res_, "BTN_UP", "BTN_DN", "BTN_HV", "BTN_DIS", 1, 0, 0, 1, 1, 1), 1);
  b.move_to(400, 300, 1200.0f, 0.0f, 0, 0);
  const double per_frame = 33.0 / 1000.0 * 1200.0;
  const int expected = int(std::ceil(464.0 / per_frame));
  ASSERT_EQ(expected, 12);
  move_mouse(10, 10);
  frame_clock.elapsed_ms = 33;
  std::vector<int> xs;
  for (int frame = 1; frame <= expected; ++frame) {
    b.update();
    xs.push_back(b.x1);
    ASSERT_EQ(b.draw(1, 7), 1);
    if (frame == expected / 2) {
      const std::vector<uint32_t> f = render("gui_button_sliding");
      expect_picture(f, b.x1, 300, UP_COLOUR);
    } else if (frame < expected) {
      screen_2d.clear_layers();
    }
    if (frame < expected) {
      EXPECT_LT(b.x1, 400) << "frame " << frame;
    }
  }
  EXPECT_EQ(b.x1, 400);
  EXPECT_EQ(b.x2, 431);
  // Whole pixels of the travelled distance each frame (within the float sum's last pixel).
  for (size_t i = 0; i + 1 < xs.size(); ++i)
    EXPECT_NEAR(xs[i], -64 + int(std::floor(per_frame * double(i + 1))), 1) << "frame " << i + 1;
  const std::vector<uint32_t> f = render("gui_button_slid_in");
  expect_picture(f, 400, 300, UP_COLOUR);
  b.update();
  EXPECT_EQ(b.motion.running, 0);
  // At its place it answers a click there.
  move_mouse(410, 305);
  source_.mouse_button(0, true);
  input_frame();
  EXPECT_EQ(b.poll(0, 0, -1, 0, 0, 0), 0);
  source_.mouse_button(0, false);
  input_frame();
  EXPECT_EQ(b.poll(0, 0, -1, 0, 0, 0), 1);
  screen_2d.clear_layers();
}

}  // namespace
