// The application object with its window on the OpenGL backend: the screenshot key of the input pass
// and the main loop's recording step. The screenshots and the recorded frames are read back and
// written as PNG files.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/render_device.h"
#include "engine3d/surface.h"
#include "flow/battle.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "foundation/game_set.h"
#include "game/config.h"
#include "game/remap_key_system.h"
#include "media/mouse_key.h"
#include "media/pixel_format.h"
#include "media/video_cap.h"
#include "platform/d3dx/d3dx_image.h"
#include "platform/gpu/gpu.h"
#include "platform/window/os_window.h"
#include "screens/short_message_interface.h"
#include "script/script_screen_text.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/png_image.h"
#include "tests/support/test_support.h"
#include "tests/support/video_read_back.h"

namespace {

namespace fs = std::filesystem;

int32_t& control_mode = player_controller.mode;
int32_t& previous_control_mode = player_controller.previous_mode;

// The application started in a copy of the sample data, on the OpenGL backend.
class SysGlTest : public ::testing::Test {
 protected:
  SysGlTest() {
    for (const char* folder : {"RESOURCE", "FONT", "INT8X6"})  // the start-up tables and the fonts
      fs::copy(sample_data_dir() / folder, dir / folder, fs::copy_options::recursive);
    fs::copy_file(sample_data_dir() / VideoCap::PROFILE_FILE, dir / VideoCap::PROFILE_FILE);
    gpu_select_backend(GpuBackend::opengl);
    win::clear_messages();
    captured_boxes().clear();
    control_mode = previous_control_mode = 0;
    short_message_interface = ShortMessageInterface{};
    wire_services();
  }
  ~SysGlTest() override {
    sys.close();
    control_mode = previous_control_mode = 0;
    battle.state = 0;
    remap_key_system.deinit();
    win::clear_messages();
  }

  void start() {
    ASSERT_EQ(sys.init(nullptr), 1);
    dispatch_waiting_messages();
    ASSERT_EQ(sys.active, 1);
  }

  static void dispatch_waiting_messages() {
    win::Msg msg;
    while (win::peek_message(msg)) {
      if (msg.message != win::MSG_QUIT) win::dispatch_message(msg);
    }
  }

  // Fills the back buffer with a colour (0x00BBGGRR) and a white square at x, and presents it.
  static void show_card(uint32_t colour, int x) {
    back_buffer.lock();
    select_pixel_format(back_buffer.format);
    back_buffer.fill(0, 0, 1023, 767, pack_colour(colour));
    back_buffer.fill(x, 300, x + 99, 399, pack_colour(0xFFFFFF));
    back_buffer.unlock();
    sys.present();
  }

  // One main-loop frame; the key (SYSRQ, the screenshot key of the sample tables) goes down or up
  // first.
  void frame_with_key(int key) {
    if (key) {
      SDL_Event e{};
      e.type = key > 0 ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.state = key > 0 ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = SDL_SCANCODE_PRINTSCREEN;
      e.key.windowID = SDL_GetWindowID(win::sdl_window(sys.hwnd));
      ASSERT_EQ(SDL_PushEvent(&e), 1);
      dispatch_waiting_messages();
    }
    now += 20;
    sys.run_frame(now, now - 20);
  }

  // The JPEG screenshot `name` decoded, saved as a PNG named after it.
  static PngImage shot(const std::string& name) {
    const std::string bytes = read_file(fs::path("ScreenShot") / name);
    D3dxImage image;
    EXPECT_TRUE(d3dx_decode_jpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image))
        << d3dx_last_error();
    PngImage png;
    png.width = int(image.width);
    png.height = int(image.height);
    png.pixels.resize(size_t(png.width) * size_t(png.height));
    if (image.data.size() >= png.pixels.size() * 4)
      std::memcpy(png.pixels.data(), image.data.data(), png.pixels.size() * 4);
    save_test_frame("sys_screenshot_key_" + name, png);
    return png;
  }

  TempDir dir;
  ScopedCwd cwd{dir.path()};
  uint32_t now = 100000;
};

// Channels of two 0xAARRGGBB pixels within a JPEG's tolerance.
bool near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 24) return false;
  return true;
}

// While a battle runs, the screenshot key (action 55 of the player's scheme) saves the screen as
// it was shown (EngineSystem::save_screenshot) into "ScreenShot\ZERA000.JPG", then "ZERA001.JPG",
// and shows the notice (ShortMessageInterface::add_message with 2 and 0).
TEST_F(SysGlTest, ScreenshotKeyWritesTheNextFiles) {
  ASSERT_NO_FATAL_FAILURE(start());
  remap_key_system.init();  // the game's loading reads the key tables
  ASSERT_EQ(remap_key_system.binding(Sys::SCREENSHOT_ACTION)->key_keyboard, 0xB7u);
  battle.state = Battle::STATE_RUNNING;
  const uint32_t colours[] = {0x2040C0, 0xC04020};
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    show_card(colours[n], 100 + 500 * n);
    ASSERT_NO_FATAL_FAILURE(frame_with_key(1));
    ASSERT_NO_FATAL_FAILURE(frame_with_key(-1));
  }
  ASSERT_TRUE(fs::exists("ScreenShot/ZERA000.JPG"));
  ASSERT_TRUE(fs::exists("ScreenShot/ZERA001.JPG"));
  EXPECT_FALSE(fs::exists("ScreenShot/ZERA002.JPG")) << "one file per key press";
  // The notice is added as a short message of type 2 after each shot.
  EXPECT_EQ(short_message_interface.added, 2);
  EXPECT_EQ(short_message_interface.newest, Sys::SCREENSHOT_NOTICE);
  EXPECT_EQ(short_message_interface.newest_type, 2);
  EXPECT_EQ(short_message_interface.newest_kind, 0);
  for (int n = 0; n < 2; ++n) {
    const PngImage png = shot(n == 0 ? "ZERA000.JPG" : "ZERA001.JPG");
    ASSERT_EQ(png.width, 1024);
    ASSERT_EQ(png.height, 768);
    // The card's colours are 0x00BBGGRR, the decoded pixels 0xAARRGGBB.
    const uint32_t c = colours[n];
    const uint32_t argb = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    EXPECT_TRUE(near(png.at(20, 20), argb)) << std::hex << png.at(20, 20);
    EXPECT_TRUE(near(png.at(150 + 500 * n, 350), 0xFFFFFFFFu)) << std::hex << png.at(150 + 500 * n, 350);
  }
  EXPECT_TRUE(captured_boxes().empty());
}

// The scheme asked is the controller's mode, or the mode before it in the command mode (4); an
// unknown scheme and a battle that does not run take no screenshot.
TEST_F(SysGlTest, ScreenshotKeyFollowsTheControlMode) {
  ASSERT_NO_FATAL_FAILURE(start());
  remap_key_system.init();
  struct Case {
    int32_t battle_state;
    int mode, previous;
    bool saved;
  } cases[] = {
      {10, 0, 2, true},  {10, 3, 2, true},  {10, 4, 0, true}, {10, 4, 1, true},
      {10, 2, 0, false}, {10, 4, 2, false}, {1, 0, 0, false}, {0, 3, 0, false},
  };
  int files = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "battle " << c.battle_state << " mode " << c.mode << " before "
                                    << c.previous);
    battle.state = c.battle_state;
    control_mode = c.mode;
    previous_control_mode = c.previous;
    show_card(0x808080, 0);
    ASSERT_NO_FATAL_FAILURE(frame_with_key(1));
    ASSERT_NO_FATAL_FAILURE(frame_with_key(-1));
    if (c.saved) ++files;
    char next[32];
    std::snprintf(next, sizeof next, "ScreenShot/ZERA%03d.JPG", files);
    EXPECT_FALSE(fs::exists(next));
    if (files) {
      std::snprintf(next, sizeof next, "ScreenShot/ZERA%03d.JPG", files - 1);
      EXPECT_TRUE(fs::exists(next));
    }
    EXPECT_EQ(short_message_interface.added, files);
  }
}

// With the recording flag set, every presented frame is grabbed and written, each counting as 33 ms;
// the close ends the file and clears the flag. FFmpeg reads the frames back, the right way up.
TEST_F(SysGlTest, RecordingWritesEveryPresentedFrame) {
  ASSERT_NO_FATAL_FAILURE(start());
  sys.video_cap.begin("RECORD.WMV", 11, 1024, 768);
  ASSERT_EQ(sys.video_cap.open, 1) << (captured_boxes().empty() ? "" : captured_boxes().back().text);
  sys.recording = 1;
  const int frames = 6;
  for (int n = 0; n < frames; ++n) {
    // A white upper half over a black lower half: the 2D pass draws nothing in state 0, so the
    // back buffer keeps it through the frame.
    back_buffer.lock();
    select_pixel_format(back_buffer.format);
    back_buffer.fill(0, 0, 1023, 383, pack_colour(0xFFFFFF));
    back_buffer.fill(0, 384, 1023, 767, pack_colour(0));
    back_buffer.unlock();
    now += 5;  // real time says 5 ms; a recorded frame counts 33
    sys.run_frame(now, now - 5);
    EXPECT_EQ(frame_clock.elapsed_ms, Sys::RECORD_FRAME_MS);
  }
  EXPECT_EQ(sys.recorded_frames, uint32_t(frames));
  sys.close();
  EXPECT_EQ(sys.recording, 0);
  EXPECT_EQ(sys.video_cap.open, 0);
  EXPECT_EQ(sys.record_grab.surface, nullptr);
  const VideoReadBack rb = read_back_video("RECORD.WMV");
  EXPECT_EQ(rb.width, 1024);
  EXPECT_EQ(rb.height, 768);
  EXPECT_EQ(rb.frames, frames);
  ASSERT_EQ(rb.times_ms.size(), size_t(frames));
  EXPECT_EQ(rb.times_ms[3], 100);
  EXPECT_GT(rb.top_luma, 200);
  EXPECT_LT(rb.bottom_luma, 60);
  EXPECT_TRUE(captured_boxes().empty());
}

// A text a script put on the screen in the logic pass is drawn by the next display pass, once, in
// white on the frame's picture.
TEST_F(SysGlTest, AScriptsScreenTextIsDrawnOnceByTheNextDisplayPass) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto lit_in_box = [](const std::vector<uint32_t>& f) {
    int n = 0;
    for (int y = 200; y < 240; ++y)
      for (int x = 300; x < 500; ++x) n += (f[size_t(y) * 1024 + size_t(x)] & 0xFFFFFF) == 0xFFFFFF;
    return n;
  };
  frame_with_key(0);
  const std::vector<uint32_t> before = read_front(render_device.device);
  script_screen_texts.queue(310, 210, "THE KEEP 1234");
  sys.repaint = 1;
  frame_with_key(0);
  const std::vector<uint32_t> shown = read_front(render_device.device);
  // Drawn once: the pass emptied the queue (the boot state clears no picture to see it go).
  EXPECT_TRUE(script_screen_texts.queued.empty());
  save_test_frame("sys_script_screen_text", PngImage{1024, 768, shown});
  EXPECT_GT(lit_in_box(shown), lit_in_box(before) + 50) << "the text in the frame";
}

}  // namespace
