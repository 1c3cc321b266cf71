// The engine system object on the recording backend with a real (offscreen) window: the engine
// starts and stops in its fixed order, the focus changes silence and restore sound, and the error
// reporter's display hooks release the display around a box.
#include <SDL.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/engine_system.h"
#include "engine3d/scene.h"
#include "engine3d/surface.h"
#include "engine3d/tex_dir.h"
#include "flow/wiring.h"
#include "foundation/async_reader.h"
#include "foundation/error_reporter.h"
#include "gui/renderer_2d.h"
#include "media/ambient_music_player.h"
#include "media/mouse_cursor.h"
#include "media/mouse_key.h"
#include "media/music_player.h"
#include "platform/os/os_dialog.h"
#include "platform/window/os_window.h"
#include "tests/engine3d/recording_device.h"
#include "tests/support/test_imports.h"

namespace {

namespace fs = std::filesystem;

// What the other engine pieces looked like when a step ran.
struct Snapshot {
  int device_state = 0;
  bool back_buffer = false;
  bool depth_buffer = false;
  bool texture_folders = false;
  bool reader = false;
  bool camera_on_scene = false;  // initialised and looking at the main scene
  bool input = false;
  bool cursor = false;
  bool options_written = false;
};

Snapshot at_init_2d, at_deinit_2d;
int init_2d_calls = 0, deinit_2d_calls = 0;
std::vector<std::string> sound_calls;

Snapshot snapshot() {
  Snapshot s;
  s.device_state = render_device.state;
  s.back_buffer = back_buffer.surface != nullptr;
  s.depth_buffer = depth_buffer.surface != nullptr;
  s.texture_folders = tex_dir.initialised != 0;
  s.reader = async_reader.initialised != 0;
  s.camera_on_scene = main_camera.frame != nullptr && main_camera.scene == &main_scene;
  s.input = mouse.initialised != 0;
  s.cursor = mouse_cursor.initialised != 0;
  s.options_written = fs::exists("CONFIG.DAT");
  return s;
}

// Runs the application object in a folder with the sample resources, on the recording backend.
class EngineSystemTest : public ::testing::Test {
 protected:
  EngineSystemTest() {
    for (const char* folder : {"RESOURCE", "FONT", "INT8X6"})  // the start-up tables and the fonts
      fs::copy(sample_data_dir() / folder, dir / folder, fs::copy_options::recursive);
    use_recording_backend();
    win::clear_messages();
    init_2d_calls = deinit_2d_calls = 0;
    sound_calls.clear();
    wire_services();
    // The 2D renderer's steps, watched.
    engine_imports.init_2d = [] {
      ++init_2d_calls;
      at_init_2d = snapshot();
      screen_2d.init();
    };
    engine_imports.deinit_2d = [] {
      ++deinit_2d_calls;
      at_deinit_2d = snapshot();
      screen_2d.deinit();
    };
  }
  ~EngineSystemTest() override {
    sys.close();
    use_test_imports();
    error_reporter.set_hook_before(nullptr);
    error_reporter.set_hooks(nullptr, nullptr);
    win::clear_messages();
    leave_recording_backend();
  }
  TempDir dir;
  ScopedCwd cwd{dir.path()};
};

void dispatch_waiting_messages() {
  win::Msg msg;
  while (win::peek_message(msg)) {
    if (msg.message != win::MSG_QUIT) win::dispatch_message(msg);
  }
}

TEST_F(EngineSystemTest, StartsAndStopsInOrder) {
  ASSERT_EQ(sys.init(nullptr), 1);
  EXPECT_EQ(sys.fast_present, 1);
  // Started: every piece, the camera on the whole screen of the back and depth buffers.
  const Snapshot started = snapshot();
  EXPECT_EQ(started.device_state, 3);
  EXPECT_TRUE(started.back_buffer && started.depth_buffer && started.texture_folders && started.reader);
  EXPECT_TRUE(started.input && started.cursor);
  EXPECT_EQ(main_camera.target_surface, &back_buffer);
  EXPECT_EQ(main_camera.depth_surface, &depth_buffer);
  EXPECT_EQ(std::vector<int>({main_camera.x1, main_camera.y1, main_camera.x2, main_camera.y2}),
            std::vector<int>({0, 0, 1023, 767}));
  EXPECT_EQ(mouse_cursor.current, 1);
  EXPECT_EQ(mouse_cursor.hidden, 1) << "the game cursor starts hidden";

  // Renderer2D::init of screen_2d runs after the scene and camera, before the input devices.
  ASSERT_EQ(init_2d_calls, 1);
  EXPECT_EQ(at_init_2d.device_state, 3);
  EXPECT_TRUE(at_init_2d.back_buffer && at_init_2d.texture_folders && at_init_2d.camera_on_scene);
  EXPECT_FALSE(at_init_2d.input);
  EXPECT_FALSE(at_init_2d.cursor);

  // Closing: the 2D renderer stops after the input devices and the cursor, before the camera and
  // the textures; the device goes last, and the options are written after the engine stopped.
  sys.close();
  ASSERT_EQ(deinit_2d_calls, 1);
  EXPECT_FALSE(at_deinit_2d.input);
  EXPECT_FALSE(at_deinit_2d.cursor);
  EXPECT_TRUE(at_deinit_2d.camera_on_scene);
  EXPECT_TRUE(at_deinit_2d.texture_folders && at_deinit_2d.reader && at_deinit_2d.back_buffer);
  EXPECT_EQ(at_deinit_2d.device_state, 3);
  EXPECT_FALSE(at_deinit_2d.options_written);
  const Snapshot stopped = snapshot();
  EXPECT_EQ(stopped.device_state, 0);
  EXPECT_FALSE(stopped.back_buffer || stopped.depth_buffer || stopped.texture_folders || stopped.reader);
  EXPECT_FALSE(stopped.camera_on_scene);
  ASSERT_TRUE(stopped.options_written);
  EXPECT_EQ(fs::file_size("CONFIG.DAT"), 2821u);
  EXPECT_EQ(sys.hwnd, nullptr);
}

// Losing the focus silences music and ambience (MusicPlayer::set_volume, AmbientMusicPlayer::
// set_volume); regaining it restores the options' volumes, each time anew.
TEST_F(EngineSystemTest, FocusChangesSilenceAndRestoreSound) {
  const auto note_volumes = [] {
    sound_calls.push_back("volumes " + std::to_string(music_player.volume) + " " +
                          std::to_string(ambient_music_player.volume));
  };
  ASSERT_EQ(sys.init(nullptr), 1);
  dispatch_waiting_messages();
  sound_calls.clear();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(win::sdl_window(sys.hwnd));
  std::vector<std::string> expected;
  for (int volume : {55, 20}) {
    config.music_volume = static_cast<int16_t>(volume);
    config.ambient_volume = static_cast<int16_t>(volume / 2);
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    dispatch_waiting_messages();
    EXPECT_EQ(sys.inactive, 1);
    note_volumes();
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    dispatch_waiting_messages();
    EXPECT_EQ(sys.inactive, 0);
    note_volumes();
    expected.insert(expected.end(),
                    {"volumes 0 0", "volumes " + std::to_string(volume) + " " + std::to_string(volume / 2)});
  }
  EXPECT_EQ(sound_calls, expected);
  // A keyboard-layout switch request is swallowed.
  EXPECT_EQ(sys.window_proc(sys.hwnd, win::MSG_INPUT_LANG_CHANGE_REQUEST, 1, 0), 0);
}

// With the hooks of the entry installed, a box is shown with the back buffer unlocked and the flip
// chain back at its first buffer; afterwards the chain position and the lock come back.
TEST_F(EngineSystemTest, ErrorHooksReleaseTheDisplayAroundABox) {
  ASSERT_EQ(sys.init(nullptr), 1);
  install_error_hooks();
  render_device.present();  // the chain is one buffer in
  ASSERT_EQ(render_device.present_count, 1u);
  back_buffer.lock();
  struct AtBox {
    int locked;
    int presents;
  };
  std::vector<AtBox> at_box;
  os::set_message_box_hook([&](void*, const std::string& text, const std::string&, uint32_t) {
    captured_boxes().push_back({text, "", 0});
    at_box.push_back({back_buffer.locked, gpu_recorder.count("Present")});
    return os::IDOK;
  });
  const int presents = gpu_recorder.count("Present");
  error_reporter.warn("a warning while the device is up");
  EXPECT_FATAL(error_reporter.fatal("a fatal error while the device is up"),
               "a fatal error while the device is up");
  install_test_hooks();
  ASSERT_EQ(at_box.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at_box[i].locked, 0);
    // One present brings a two-buffer chain back to its start, one more takes it to where it was.
    EXPECT_EQ(at_box[i].presents, presents + 2 * i + 1);
  }
  EXPECT_EQ(gpu_recorder.count("Present"), presents + 4);
  EXPECT_NE(back_buffer.locked, 0);
  EXPECT_EQ(render_device.present_count, 1u);
  back_buffer.unlock();
}

// Before the device exists the hooks leave the display alone.
TEST_F(EngineSystemTest, ErrorHooksWithoutADeviceDoNothing) {
  install_error_hooks();
  error_reporter.warn("no device yet");
  EXPECT_EQ(gpu_recorder.count("Present"), 0);
  EXPECT_EQ(captured_boxes().size(), 1u);
}

}  // namespace
