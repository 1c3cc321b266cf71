// The program's code over the sample data, headless, frame by frame on a steady clock: once the main
// menu has assembled, a still menu is neither drawn nor presented again; a button lit under the
// mouse, a texel written into a drawn texture, a repaint request and a new gamma ramp each draw and
// present one frame again, while a move of the (hardware) cursor alone does not. The frames the cull
// before drawing leaves parts out of match those drawn whole.
#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/texture_2d.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_timer.h"
#include "game/config.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"
#include "media/music_player.h"
#include "media/sound_3d.h"
#include "media/sound_man.h"
#include "platform/audio/al_api.h"
#include "platform/window/os_window.h"
#include "screens/main_menu_interface.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/png_image.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

namespace {

class StillMenu : public ProgramRun {
 protected:
  StillMenu() { repaint_each_frame = false; }
  ~StillMenu() override { screen_2d.cull_hidden = true; }
  // Starts as the program does, boots into the main menu and waits for it to assemble, the mouse
  // away from the buttons.
  void start() {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::start(AppState::boot));
    for (int i = 0; i < 20 && !main_menu_interface.shown; ++i) frame();
    ASSERT_TRUE(main_menu_interface.shown);
    ASSERT_NO_FATAL_FAILURE(move_mouse(960, 700));
    for (int i = 0; i < 600 && !assembled(); ++i) frame();
    ASSERT_TRUE(assembled()) << "the menu assembles";
  }
  // Frames run, and those drawn among them.
  struct Counts {
    uint32_t presented, drawn;
  };
  Counts frames(int n) {
    const uint32_t presented = sys.presented_frames, drawn = sys.drawn_frames;
    for (int i = 0; i < n; ++i) frame();
    return Counts{sys.presented_frames - presented, sys.drawn_frames - drawn};
  }
  // Frames a little wall time apart until `done` or the deadline: the sound device keeps its own,
  // real clock, and a sound still ending or a stream refilled in play takes what it takes under load.
  template <class F>
  bool frames_until_within(F done, std::chrono::seconds deadline = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  static bool assembled() {
    const MainMenuInterface& m = main_menu_interface;
    return sys.current_state == AppState::main_menu && m.shown && !m.busy && m.quit_button.x1 == 0 &&
           m.pictures[MainMenuInterface::STRIPE].alpha == 1.0f &&
           m.pictures[MainMenuInterface::ZERA].alpha == 1.0f &&
           !m.pictures[MainMenuInterface::ZERA].fading.running;
  }
};

TEST_F(StillMenu, DrawsOnlyFramesThatChange) {
  ASSERT_NO_FATAL_FAILURE(start());
  frames(3);
  const PngImage before = front();

  // Two seconds of a still menu: no frame drawn or presented again, the window keeps the last.
  const int two_seconds = 2000 / int(FRAME_MS);
  const Counts still = frames(two_seconds);
  EXPECT_EQ(still.presented, 0u);
  EXPECT_EQ(still.drawn, 0u);
  EXPECT_EQ(front().pixels, before.pixels);

  // The mouse onto "new game": the button lights and the frame is drawn and presented.
  uint32_t drawn = sys.drawn_frames, presented = sys.presented_frames;
  ASSERT_NO_FATAL_FAILURE(move_mouse(330, 260));
  EXPECT_EQ(sys.drawn_frames, drawn + 1);
  EXPECT_EQ(sys.presented_frames, presented + 1);
  const PngImage lit = front();
  EXPECT_NE(lit.pixels, before.pixels);
  EXPECT_EQ(frames(10).presented, 0u);
  // A move of one pixel over the same button moves only the cursor, which lies over the window.
  drawn = sys.drawn_frames;
  presented = sys.presented_frames;
  ASSERT_NO_FATAL_FAILURE(move_mouse(331, 260));
  EXPECT_EQ(sys.drawn_frames, drawn);
  EXPECT_EQ(sys.presented_frames, presented);
  EXPECT_EQ(front().pixels, lit.pixels);

  // One texel of the menu's background picture written: drawn again.
  auto* background = static_cast<Texture2D*>(main_menu_interface.textures[0]);
  ASSERT_NE(background, nullptr);
  int32_t pitch = 0;
  uint8_t* blocks = background->lock_level(0, nullptr, &pitch);
  ASSERT_NE(blocks, nullptr);
  blocks[size_t(pitch) * 100 + 12] ^= 3;  // the colour index of one texel of a block of row 100
  background->unlock_level(0);
  // Each change below draws and presents one frame, and the frames after it neither.
  auto one_frame_shown = [&](const char* what) {
    SCOPED_TRACE(what);
    const Counts changed = frames(1);
    EXPECT_EQ(changed.drawn, 1u);
    EXPECT_EQ(changed.presented, 1u);
    const Counts after = frames(10);
    EXPECT_EQ(after.drawn, 0u);
    EXPECT_EQ(after.presented, 0u);
  };
  one_frame_shown("a texel written");

  // A repaint request (the window exposed) draws whatever the frame holds.
  sys.repaint = 1;
  one_frame_shown("a repaint request");

  // A new gamma ramp shows only through a present.
  render_device.set_gamma(1.5f);
  render_device.apply_gamma();
  one_frame_shown("a new gamma ramp");
}

// A late frame, as on a machine that falls behind, runs its logic but is neither drawn nor presented
// unless a repaint is asked, while the menu slides in and every frame would differ.
TEST_F(StillMenu, ALateFrameRunsItsLogicAndDrawsOnlyForARepaint) {
  ASSERT_NO_FATAL_FAILURE(ProgramRun::start(AppState::boot));
  for (int i = 0; i < 20 && !main_menu_interface.shown; ++i) frame();
  ASSERT_TRUE(main_menu_interface.shown);
  const struct {
    bool late, repaint;
    uint32_t drawn;
  } cases[] = {{false, false, 1}, {true, false, 0}, {true, true, 1}, {false, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "late " << c.late << ", repaint " << c.repaint);
    ASSERT_FALSE(assembled()) << "the menu still slides in";
    const uint32_t logic = frame_clock.logic_frames, shown = frame_clock.display_frames,
                   drawn = sys.drawn_frames, presented = sys.presented_frames;
    sys.repaint = c.repaint;
    if (c.late)
      late_frame();
    else
      frame();
    EXPECT_EQ(frame_clock.logic_frames - logic, 1u);
    EXPECT_EQ(frame_clock.display_frames - shown, c.drawn);
    EXPECT_EQ(sys.drawn_frames - drawn, c.drawn);
    EXPECT_EQ(sys.presented_frames - presented, c.drawn);
  }
  EXPECT_FALSE(sys.late) << "the late frame's mark is taken back";
}

TEST_F(StillMenu, CulledFramesMatchFramesDrawnWhole) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The assembled menu, and the first button lit.
  for (int x : {960, 330}) {
    ASSERT_NO_FATAL_FAILURE(move_mouse(x, x == 960 ? 700 : 260));
    screen_2d.cull_hidden = false;
    sys.repaint = 1;
    frame();
    EXPECT_EQ(screen_2d.pixels_left_out, 0);
    const PngImage whole = front();
    screen_2d.cull_hidden = true;
    sys.repaint = 1;
    frame();
    // The backdrop and the pictures' transparent margins are left out.
    EXPECT_GT(screen_2d.pixels_left_out, 1024 * 768);
    const PngImage culled = front();
    save_test_frame(x == 960 ? "still_menu_culled" : "still_menu_lit_culled", culled);
    size_t differing = 0;
    for (size_t i = 0; i < whole.pixels.size(); ++i) differing += whole.pixels[i] != culled.pixels[i];
    EXPECT_EQ(differing, 0u);
  }
}

// While the window is inactive the menu's music is silenced and nothing sounds: the sound device
// mixes nothing, and the music's stream neither runs on nor piles up sound meanwhile. Coming back to
// the window lets both go on.
TEST_F(StillMenu, InactiveWindowRestsTheSoundDevice) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(sound_3d.is_open());
  ASSERT_TRUE(music_player.track_id != 0 && music_player.reader) << "the menu plays its music";
  frames(3);
  EXPECT_FALSE(sound_3d.output_held());
  sys.window_proc(sys.hwnd, win::MSG_ACTIVATE_APP, 0, 0);
  // The device rests once nothing sounds (a menu sound may still be ending).
  EXPECT_TRUE(frames_until_within([] { return sound_3d.output_held(); }));
  Sound3dSource* stream = sound_man.stream(1);
  ASSERT_NE(stream, nullptr);
  const int32_t queued = stream->buffers_queued();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  frames(3);
  EXPECT_TRUE(sound_3d.output_held());
  EXPECT_EQ(stream->buffers_queued(), queued) << "no sound piles up while nothing is mixed";

  sys.window_proc(sys.hwnd, win::MSG_ACTIVATE_APP, 1, 0);
  // The music goes on once its player has run again.
  frames_until_within([&] { return !sound_3d.output_held() && stream->state() == oal::STATE_PLAYING; });
  EXPECT_FALSE(sound_3d.output_held());
  EXPECT_EQ(stream->state(), oal::STATE_PLAYING);
}

}  // namespace
