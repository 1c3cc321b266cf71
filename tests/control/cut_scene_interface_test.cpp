// The cut-scene mode: what a start switches off and the end gives back, the refusals, the fade and
// its frame rule, the wipe's sweeps and black hold, Escape, the camera's move along the track built
// from the two tracks of the cut-scene file and the start that plays without it.
#include "control/cut_scene_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "control/control_imports.h"
#include "control/player_controller.h"
#include "engine3d/scene.h"
#include "foundation/frame_clock.h"
#include "game/display_mode.h"
#include "media/mouse_key.h"
#include "models/actor.h"
#include "tests/support/test_imports.h"
#include "tests/world/world_fixture.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"
#include "world/camera_track_array.h"
#include "world/follow_camera.h"
#include "world/world_array.h"

namespace {

int busy_flag = -1;
int message_pause = -1;
// Counts the calls, so a test can tell one clearing of the dialog boxes from two.
int dialog_clears = 0;

constexpr float PI = 3.14159265358979f;

// A cut-scene file with the two tracks; `play_keys` below 0: as many keys as the move track.
std::string cut_scene_file(int move_keys, int play_keys, bool with_move = true, bool with_play = true) {
  if (play_keys < 0) play_keys = move_keys;
  std::string text = "CreateCameraTrackArray Track Count: 2 Tracks\r\n";
  // Adds one track block to the text, with keys 200 ms apart. A move track rises, tilts and backs
  // off by its key number: key 3 has time 600, Z 30, pitch 23 and distance 130. A play track is
  // all zeros apart from its times, so a non-zero value found in it later was put there by the cut
  // scene.
  auto track = [&](const char* name, int keys, bool move) {
    text += "CreateCameraAnimatedTrack {\r\nName: " + std::string(name) + ";\r\nFind: " + name + ";\r\n";
    text += "Keys: " + std::to_string(keys) + "\r\n";
    for (int i = 0; i < keys; ++i) {
      const int z = move ? 10 * i : 0, p = move ? 20 + i : 0, d = move ? 100 + 10 * i : 0;
      text += "Time: " + std::to_string(200 * i) + " X: 0 Y: 0 Z: " + std::to_string(z) +
              " Heading: 0 Pitch: " + std::to_string(p) + " Roll: 0 Distance: " + std::to_string(d) + "\r\n";
    }
    text += "}\r\n";
  };
  if (with_move) track("cut_scene_move", move_keys, true);
  if (with_play) track("cut_scene_play", play_keys, false);
  return text;
}

// Each test drives the global cut scene by hand: start_here() begins one, frame() and run_while()
// let game time pass, and escape() plays a key press. SetUp gives the shared globals known values
// and TearDown puts them back, so a test may stop half way through a cut scene.
class CutSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_clock = FrameClock{};
    frame_clock.game_ms = 10000;
    // Saved before set_display_mode changes the global, and put back in TearDown.
    saved_display_ = display_mode;
    set_display_mode(0);
    busy_flag = message_pause = -1;
    dialog_clears = 0;
    // These replace the imports until use_test_imports() in TearDown. The lambdas capture nothing,
    // so what they record goes into the file's variables.
    control_imports.set_busy = [](uint8_t v) { busy_flag = v; };
    control_imports.set_message_pause = [](int v) { message_pause = v; };
    control_imports.del_all_dialog_boxes = [] { ++dialog_clears; };
    for (CameraMotion& m : motions_) m.init();
    // The manager and the world array point at members of the fixture. Both pointers are cleared
    // in TearDown before those members are destroyed.
    camera_manager.motions = motions_;
    camera_manager.current_mode = 0;
    camera_manager.previous_mode = 0;
    // The displays begin switched on, so a start that turns them off leaves a visible change.
    camera_manager.display_flag = camera_manager.show_status_bars = camera_manager.show_name_labels = 1;
    player_controller = PlayerController{};
    world_array.current = &area_.world;
    mouse.event_key = 0;
    cut_scene_interface.init();
    // use_tracks() writes through follow_camera, so it has to come after init(). The -1 gives the
    // play track the same 15 keys as the move track.
    use_tracks(cut_scene_file(15, -1));
  }
  void TearDown() override {
    cut_scene_interface.deinit();
    cut_scene_interface.reset();
    CutSceneInterface& c = cut_scene_interface;
    // The object is global and carries over to the next test, so the fields a start or an end sets
    // are also cleared by hand after reset().
    c.wipe_at_start = c.wipe_at_end = c.starting = c.ending = c.camera_move = c.flip = 0;
    c.saved_camera_mode = 0;
    c.saved_anti_portals = 1;
    c.move_refusal_said = 0;
    mouse.event_key = 0;
    world_array.current = nullptr;
    // The units go before the types they were added with.
    unit_array.clear();
    unit_res.deinit();
    camera_manager.motions = nullptr;
    camera_manager.current_mode = CameraManager::FREE_MODE;
    camera_manager.previous_mode = 0;
    player_controller = PlayerController{};
    display_mode = saved_display_;
    use_test_imports();
  }

  // Puts a new track array in place before loading, so no track of an earlier text can be found by
  // name.
  static void use_tracks(const std::string& text) {
    FollowCamera& f = *cut_scene_interface.follow_camera;
    f.tracks = std::make_unique<CameraTrackArray>();
    f.tracks->load_text(text.data(), uint32_t(text.size()), "cutscene.cm", 0, 0);
  }
  // Plays one frame. A negative `ms` takes the clock back through unsigned wrap-around: -40 at
  // 10000 gives 9960.
  static void frame(int32_t ms) {
    frame_clock.game_elapsed_ms = ms;
    frame_clock.game_ms += uint32_t(ms);
    cut_scene_interface.animate();
  }
  // Frames of `ms` until the state changes or `limit` frames ran; answers the game time they took.
  static uint32_t run_while(int32_t state, int32_t ms, int limit = 1000) {
    const uint32_t from = frame_clock.game_ms;
    // The check on `active` matters for an end without a wipe, where the state stays RUNNING until
    // the fade is over and the cut scene goes inactive. The limit keeps a state that never changes
    // from hanging the test.
    for (int i = 0; i < limit && cut_scene_interface.state == state && cut_scene_interface.active; ++i)
      frame(ms);
    // The answer is a multiple of `ms` and includes the frame in which the state changed. It is 0
    // if the state was already another one.
    return frame_clock.game_ms - from;
  }
  // The key is present for a single process_input() call and cleared afterwards, so a later call
  // does not see the same press again.
  static bool escape() {
    mouse.event_key = CutSceneInterface::ESCAPE_KEY;
    const bool taken = cut_scene_interface.process_input();
    mouse.event_key = 0;
    return taken;
  }
  // The view asked for is the point (500, 600, 70) from a distance of 300, heading 90 and pitch 20
  // in degrees. The camera tests below compare against these numbers.
  static bool start_here(bool keep_camera, bool move, bool wipe) {
    return cut_scene_interface.start_at(frame_clock.game_ms, CutSceneInterface::FADE_IN, keep_camera, move,
                                        500, 600, 70, 300, 90, 20, wipe);
  }
  Scene& scene() { return *area_.world.engine_scene(); }

  CameraMotion motions_[CameraManager::MODES];
  ActiveWorld area_;
  DisplayMode saved_display_;
};

TEST_F(CutSceneTest, AStartSwitchesTheDisplaysAndAntiPortalsOffAndItsEndGivesThemBack) {
  // The mixed settings show that the end gives back what was saved at the start; an end that
  // simply switched everything on would fail the second and third cases.
  struct Case {
    const char* what;
    int display, labels, bars, anti_portals;
  };
  const Case cases[] = {
      {"all on", 1, 1, 1, 1},
      {"the bars off by the hot key", 0, 0, 0, 1},
      {"only the labels", 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    camera_manager.display_flag = c.display;
    camera_manager.show_name_labels = c.labels;
    camera_manager.show_status_bars = c.bars;
    scene().set_anti_portals_enabled(c.anti_portals);
    // The camera is kept, with no move and no wipe, which leaves just the displays, the
    // anti-portals and the fade in play.
    ASSERT_TRUE(start_here(true, false, false)) << c.what;
    EXPECT_EQ(camera_manager.display_flag, 0) << c.what;
    EXPECT_EQ(camera_manager.show_name_labels, 0) << c.what;
    EXPECT_EQ(camera_manager.show_status_bars, 0) << c.what;
    EXPECT_EQ(scene().anti_portals_on(), 0) << c.what;
    EXPECT_EQ(busy_flag, 1) << c.what;
    EXPECT_EQ(message_pause, 1) << c.what;
    ASSERT_TRUE(cut_scene_interface.end(frame_clock.game_ms, CutSceneInterface::FADE_OUT, false, false));
    // No frame has run since the end was asked for, so the displays and anti-portals come back at
    // once and not after the fade.
    EXPECT_EQ(camera_manager.display_flag, c.display) << c.what;
    EXPECT_EQ(camera_manager.show_name_labels, c.labels) << c.what;
    EXPECT_EQ(camera_manager.show_status_bars, c.bars) << c.what;
    EXPECT_EQ(scene().anti_portals_on(), c.anti_portals) << c.what;
    // One clearing for the start and end together.
    EXPECT_EQ(dialog_clears, 1) << c.what;
    // The flag and the messages wait for the fade's end.
    EXPECT_EQ(busy_flag, 1) << c.what;
    // The state stays RUNNING during the fade out, so this loop stops when the cut scene goes
    // inactive.
    run_while(CutSceneInterface::RUNNING, 16);
    EXPECT_FALSE(cut_scene_interface.is_active()) << c.what;
    EXPECT_EQ(busy_flag, 0) << c.what;
    EXPECT_EQ(message_pause, 0) << c.what;
    // The count is kept outside the loop and has to start from 0 for the next case.
    dialog_clears = 0;
  }
}

TEST_F(CutSceneTest, RequestsOutOfTurnAreRefused) {
  // Ending or changing the camera with no cut scene running.
  EXPECT_FALSE(cut_scene_interface.end(frame_clock.game_ms, CutSceneInterface::FADE_OUT, false, false));
  EXPECT_FALSE(cut_scene_interface.change_camera_ex(false, 0, 0, 0, 100, 0, 0));
  // A unit that is gone: nothing changes.
  EXPECT_FALSE(cut_scene_interface.start(frame_clock.game_ms, CutSceneInterface::FADE_IN, false, false, 7,
                                         300, 0, 0, false));
  EXPECT_FALSE(cut_scene_interface.is_active());
  EXPECT_EQ(camera_manager.show_status_bars, 1);
  // Still -1: the refused start did not even call the import, so the refusal comes before any side
  // effect.
  EXPECT_EQ(busy_flag, -1);
  // Starting twice.
  ASSERT_TRUE(start_here(false, false, true));
  // Refused although its arguments differ from the first start's; the running cut scene keeps its
  // wipe, as the state check below shows.
  EXPECT_FALSE(start_here(false, false, false));
  // A camera change during the wipe, for a gone unit, and during the end.
  EXPECT_EQ(cut_scene_interface.state, CutSceneInterface::FIRST_WIPE);
  EXPECT_FALSE(cut_scene_interface.change_camera_ex(false, 0, 0, 0, 100, 0, 0));
  // The state is set by hand here and below to reach each case without playing the sweeps in
  // between.
  cut_scene_interface.state = CutSceneInterface::RUNNING;
  // The state would allow a change, so the missing unit is the reason for the refusal. The next
  // line makes a change to a plain point in the same state and is accepted.
  EXPECT_FALSE(cut_scene_interface.change_camera(false, 7, 100, 0, 0));
  EXPECT_TRUE(cut_scene_interface.change_camera_ex(false, 0, 0, 0, 100, 0, 0));
  cut_scene_interface.state = CutSceneInterface::BLACK_HOLD;
  // A change is accepted behind the black and must not cut the hold short, so the state stays as
  // it was.
  EXPECT_TRUE(cut_scene_interface.change_camera_ex(false, 0, 0, 0, 100, 0, 0));
  EXPECT_EQ(cut_scene_interface.state, CutSceneInterface::BLACK_HOLD);
  cut_scene_interface.state = CutSceneInterface::RUNNING;
  ASSERT_TRUE(cut_scene_interface.end(frame_clock.game_ms, CutSceneInterface::FADE_OUT, false, false));
  // The state is RUNNING here as well, but an end has begun, so the state alone does not decide
  // whether a change is taken.
  EXPECT_FALSE(cut_scene_interface.change_camera_ex(false, 0, 0, 0, 100, 0, 0));
  // A second end while the first fades: answered, nothing restarted.
  cut_scene_interface.state = CutSceneInterface::MOVING_BACK;
  dialog_clears = 0;
  EXPECT_TRUE(cut_scene_interface.end(frame_clock.game_ms, CutSceneInterface::FADE_OUT, false, false));
  // The true answer alone would not show that the second end did nothing; the dialog count staying
  // at 0 does.
  EXPECT_EQ(dialog_clears, 0);
}

TEST_F(CutSceneTest, TheFadeMovesByTheFrameTimeAndALongFrameCountsAsThirtyMilliseconds) {
  // `step` is the expected change of the fade. 16 ms at 128 a second gives 2.048 and 999 ms gives
  // 127.872, but 1000 ms counts as 30 ms and gives 3.84.
  struct Case {
    int32_t ms;
    float speed;
    float step;
  };
  const Case cases[] = {
      {16, 128.0f, 16 * 128.0f / 1000},
      {999, 128.0f, 999 * 128.0f / 1000},
      {1000, 128.0f, 30 * 128.0f / 1000},
      {60000, 128.0f, 30 * 128.0f / 1000},
      {1000, 64.0f, 30 * 64.0f / 1000},
      {0, 128.0f, 0.0f},
      {-40, 128.0f, 0.0f},  // a clock going back moves nothing
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(
        cut_scene_interface.start_at(frame_clock.game_ms, c.speed, true, false, 0, 0, 0, 100, 0, 0, false));
    // From 100 the largest step reaches 227.872, below the 255 where the fade stops, so no case is
    // cut off by the limit.
    cut_scene_interface.fade = 100.0f;
    frame(c.ms);
    EXPECT_NEAR(cut_scene_interface.fade, 100.0f + c.step, 1e-3f) << c.ms << " ms at " << c.speed;
    // Without this the next case's start would be refused.
    cut_scene_interface.stop();
  }
  // Fading in ends at 255, running; a start fading from 0 is not over in a frame of no time.
  ASSERT_TRUE(start_here(true, false, false));
  cut_scene_interface.fade = 0;
  frame(0);
  EXPECT_TRUE(cut_scene_interface.is_active());
  // 200 frames of 16 ms are 3.2 seconds, more than the fade in needs, so this also shows that the
  // fade stays at 255 once it gets there.
  for (int i = 0; i < 200; ++i) frame(16);
  EXPECT_EQ(cut_scene_interface.fade, 255.0f);
  EXPECT_EQ(cut_scene_interface.state, CutSceneInterface::RUNNING);
  EXPECT_EQ(cut_scene_interface.starting, 0);
}

TEST_F(CutSceneTest, EscapeInAWipeIsSwallowedAndInTheRunningStateEndsWithATwoSecondFade) {
  // Not Escape, or nothing running: not taken.
  EXPECT_FALSE(escape());
  ASSERT_TRUE(start_here(false, false, true));
  // The wipe is running, so another key being refused shows that the key is checked and not just
  // the state.
  mouse.event_key = 'a';
  EXPECT_FALSE(cut_scene_interface.process_input());
  // Each wipe state takes Escape and goes on.
  for (int32_t state :
       {CutSceneInterface::FIRST_WIPE, CutSceneInterface::BLACK_HOLD, CutSceneInterface::SECOND_WIPE}) {
    // The list is in playing order: run_while() at the end of each pass carries the cut scene into
    // the state the next pass expects.
    ASSERT_EQ(cut_scene_interface.state, state);
    EXPECT_TRUE(escape()) << state;
    EXPECT_TRUE(cut_scene_interface.is_active()) << state;
    // Escape was taken but no end was begun. The press is used up so that it does nothing else.
    EXPECT_EQ(cut_scene_interface.ending, 0) << state;
    run_while(state, 16);
  }
  // Fading in after the wipe: still the wipe's.
  ASSERT_EQ(cut_scene_interface.state, CutSceneInterface::RUNNING);
  // Set by hand, since this start had no camera move and would not pass through MOVING. Escape is
  // used up here too.
  cut_scene_interface.state = CutSceneInterface::MOVING;
  EXPECT_TRUE(escape());
  EXPECT_EQ(cut_scene_interface.ending, 0);
  cut_scene_interface.state = CutSceneInterface::RUNNING;
  // With the state RUNNING and the fade full, the start is over, so the next Escape can begin the
  // end.
  cut_scene_interface.fade = 255.0f;
  EXPECT_TRUE(escape());
  EXPECT_EQ(cut_scene_interface.ending, 1);
  EXPECT_EQ(cut_scene_interface.fade_speed, CutSceneInterface::FADE_OUT);
  // The end uses the wipe the start used: the second sweep first.
  EXPECT_EQ(cut_scene_interface.state, CutSceneInterface::SECOND_WIPE);
  // The end has only begun its sweep, so it is cut off here to let the next start through.
  cut_scene_interface.stop();

  // Without a wipe, Escape ends at once: 255 at 128 a second is two seconds of fade.
  ASSERT_TRUE(start_here(true, false, false));
  cut_scene_interface.fade = 255.0f;
  // One frame at full fade lets the start finish before Escape is pressed.
  frame(16);
  ASSERT_EQ(cut_scene_interface.state, CutSceneInterface::RUNNING);
  EXPECT_TRUE(escape());
  // Each frame takes off 16 * 128 / 1000 = 2.048, so 255 needs 125 frames or 2000 ms. The exact
  // figure is 1992.2 ms, hence the tolerance of one frame.
  const uint32_t took = run_while(CutSceneInterface::RUNNING, 16, 500);
  EXPECT_FALSE(cut_scene_interface.is_active());
  EXPECT_NEAR(double(took), 255.0 / 128.0 * 1000.0, 16.0);
  EXPECT_FALSE(escape());
}

TEST_F(CutSceneTest, TheWipeSweepsHoldsBlackAndSweepsAgainBothWays) {
  ASSERT_TRUE(start_here(false, false, true));
  CutSceneInterface& c = cut_scene_interface;
  EXPECT_EQ(c.state, CutSceneInterface::FIRST_WIPE);
  EXPECT_EQ(c.fade, 0.0f);
  EXPECT_EQ(c.flip, 0);
  // The first sweep crosses the screen and the texture in 1.5 s (whole pixels a frame).
  const uint32_t sweep = run_while(CutSceneInterface::FIRST_WIPE, 16);
  EXPECT_NEAR(double(sweep), 1500.0, 100.0);
  EXPECT_EQ(c.state, CutSceneInterface::BLACK_HOLD);
  // The fade jumps to full while the screen is black, so the bars are already complete when the
  // picture comes back.
  EXPECT_EQ(c.fade, 255.0f);
  // The exact match relies on the 10 ms frames: run_while() answers multiples of 10, so a hold
  // time that is no multiple of 10 would need another frame length.
  EXPECT_EQ(run_while(CutSceneInterface::BLACK_HOLD, 10), CutSceneInterface::HOLD_MS);
  EXPECT_EQ(c.state, CutSceneInterface::SECOND_WIPE);
  EXPECT_EQ(c.flip, 1);
  run_while(CutSceneInterface::SECOND_WIPE, 10);
  EXPECT_EQ(c.state, CutSceneInterface::RUNNING);
  EXPECT_EQ(c.starting, 0);
  // The camera changed during the start, and the wipes hid the jump.
  EXPECT_EQ(camera_manager.mode(), CutSceneInterface::CAMERA_MODE);
  // The end: second sweep rightwards, the hold with the fade at 0, the camera back, the first sweep.
  ASSERT_TRUE(c.end(frame_clock.game_ms, CutSceneInterface::FADE_OUT, false, true));
  EXPECT_EQ(c.state, CutSceneInterface::SECOND_WIPE);
  EXPECT_EQ(c.flip, 1);
  run_while(CutSceneInterface::SECOND_WIPE, 10);
  EXPECT_EQ(c.state, CutSceneInterface::BLACK_HOLD);
  // The bars vanish behind the black, the reverse of the start.
  EXPECT_EQ(c.fade, 0.0f);
  // The cut-scene view is still in use as the hold begins. By the hold's end the old mode is back,
  // so the last sweep uncovers the normal view.
  EXPECT_EQ(camera_manager.mode(), CutSceneInterface::CAMERA_MODE);
  run_while(CutSceneInterface::BLACK_HOLD, 10);
  EXPECT_EQ(c.state, CutSceneInterface::FIRST_WIPE);
  EXPECT_EQ(camera_manager.mode(), 0);
  // The game stays busy through the last sweep; the flag and the message pause are released when
  // it finishes.
  EXPECT_EQ(busy_flag, 1);
  run_while(CutSceneInterface::FIRST_WIPE, 10);
  EXPECT_FALSE(c.is_active());
  EXPECT_EQ(c.state, CutSceneInterface::NONE);
  EXPECT_EQ(busy_flag, 0);
  EXPECT_EQ(message_pause, 0);
}

TEST_F(CutSceneTest, TheCameraModeComesBackToWhatTheStartSaved) {
  // Keep camera: never another mode.
  ASSERT_TRUE(start_here(true, false, false));
  EXPECT_EQ(camera_manager.mode(), 0);
  // Returns at once if the state is not MOVING_IN. The 200 frames after it then bring the fade to
  // full.
  run_while(CutSceneInterface::MOVING_IN, 16);
  for (int i = 0; i < 200; ++i) frame(16);
  ASSERT_TRUE(cut_scene_interface.end(frame_clock.game_ms, CutSceneInterface::FADE_OUT, false, false));
  run_while(CutSceneInterface::RUNNING, 16);
  EXPECT_FALSE(cut_scene_interface.is_active());
  EXPECT_EQ(camera_manager.mode(), 0);
  // A fixed view: mode 5 at the given point and angles, back to the hero camera at the end.
  ASSERT_TRUE(start_here(false, false, false));
  EXPECT_EQ(camera_manager.mode(), CutSceneInterface::CAMERA_MODE);
  const CameraView& view = camera_manager.camera(CutSceneInterface::CAMERA_MODE).get_target();
  // The view carries the numbers from start_here(). The angles were given in degrees and are held
  // in radians: 90 becomes 1.5708 and 20 becomes 0.3491.
  EXPECT_EQ(view.target.x, 500.0f);
  EXPECT_EQ(view.target.z, 70.0f);
  EXPECT_EQ(view.distance, 300.0f);
  EXPECT_NEAR(view.heading, PI / 2, 1e-5f);
  EXPECT_NEAR(view.pitch, 20 * PI / 180, 1e-5f);
  for (int i = 0; i < 200; ++i) frame(16);
  ASSERT_TRUE(cut_scene_interface.end(frame_clock.game_ms, CutSceneInterface::FADE_OUT, false, false));
  run_while(CutSceneInterface::RUNNING, 16);
  EXPECT_EQ(camera_manager.mode(), 0);
  // Stopped: the mode comes back, the displays stay as the start left them.
  ASSERT_TRUE(start_here(false, false, false));
  cut_scene_interface.stop();
  EXPECT_FALSE(cut_scene_interface.is_active());
  EXPECT_EQ(camera_manager.mode(), 0);
  EXPECT_EQ(busy_flag, 0);
  // This is where stop() differs from end(): it restores the camera mode and the busy flag but
  // leaves the status bars off.
  EXPECT_EQ(camera_manager.show_status_bars, 0);
}

TEST_F(CutSceneTest, AStartWithAUnitLooksAtItRaised) {
  UnitType t;
  t.hit_points = 100;
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  unit_array.init();
  const int32_t recno = unit_array.add(type);
  // The unit stands at height 30; the view below is expected UNIT_LIFT above that, not at the
  // unit's own position.
  unit_array[recno]->position = D3DVECTOR{100, 200, 30};
  ASSERT_TRUE(cut_scene_interface.start(frame_clock.game_ms, CutSceneInterface::FADE_IN, false, false, recno,
                                        250, 0, 0, false));
  const CameraView& view = camera_manager.camera(CutSceneInterface::CAMERA_MODE).get_target();
  EXPECT_EQ(view.target.x, 100.0f);
  EXPECT_EQ(view.target.z, 30.0f + CutSceneInterface::UNIT_LIFT);
  // The cut scene keeps the raised point as well, not just the camera.
  EXPECT_EQ(cut_scene_interface.point.z, 30.0f + CutSceneInterface::UNIT_LIFT);
  // A camera change is accepted in this state, and setting it by hand saves playing the start.
  cut_scene_interface.state = CutSceneInterface::RUNNING;
  // The unit has moved, so the x of 400 below shows that change_camera() reads its position anew
  // and does not reuse the start's point.
  unit_array[recno]->position = D3DVECTOR{400, 200, 0};
  ASSERT_TRUE(cut_scene_interface.change_camera(false, recno, 250, 0, 0));
  EXPECT_EQ(camera_manager.camera(CutSceneInterface::CAMERA_MODE).get_target().target.x, 400.0f);
}

TEST_F(CutSceneTest, AStartInTheCommandModeShowsTheBodiesItHid) {
  UnitType t;
  t.hit_points = 100;
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  unit_array.init();
  const int32_t recno = unit_array.add(type);
  // The body is a local object and the unit only borrows it. The pointer is cleared at the end of
  // the test, before the body is destroyed and while the unit still exists.
  Actor body;
  body.set_visible(0);
  unit_array[recno]->actor = &body;
  // A mode other than the command mode comes first, to show that the start leaves the hidden body
  // alone there.
  player_controller.mode = 1;
  ASSERT_TRUE(start_here(true, false, false));
  EXPECT_EQ(body.enabled, 0) << "outside the command mode bodies stay as they are";
  cut_scene_interface.stop();
  player_controller.mode = PlayerController::COMMAND_MODE;
  ASSERT_TRUE(start_here(true, false, false));
  // The same start now makes the body visible, the controller's mode being the only thing that
  // changed.
  EXPECT_EQ(body.enabled, 1);
  unit_array[recno]->actor = nullptr;
}

TEST_F(CutSceneTest, TheCommandModesSelectionCirclesHideWhileACutScenePlays) {
  UnitType t;
  t.hit_points = 100;
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  unit_array.init();
  const int32_t recno = unit_array.add(type);
  Unit& u = *unit_array[recno];
  u.hit_point = 100;
  Actor body, circle;
  u.actor = &body;
  u.selection_circle = &circle;
  player_controller.mode = PlayerController::COMMAND_MODE;
  // The unit is put into the first slot of group 0 and counted there, so that it belongs to the
  // selection whose circles are shown.
  player_controller.groups[0][0] = recno;
  player_controller.group_count[0] = 1;
  player_controller.rts_show_selection(true);
  // Has to hold before the start, or the circle being hidden afterwards would prove nothing.
  ASSERT_EQ(circle.enabled, 1);
  ASSERT_TRUE(start_here(true, false, false));
  EXPECT_EQ(circle.enabled, 0);
  cut_scene_interface.stop();
  // stop() is enough to bring the circle back; no regular end was played.
  EXPECT_EQ(circle.enabled, 1);
  // Outside the command mode nothing is shown.
  player_controller.mode = 0;
  // Hidden by hand, so that a stop() which showed circles regardless of the mode would be caught.
  circle.set_visible(0);
  ASSERT_TRUE(start_here(true, false, false));
  cut_scene_interface.stop();
  EXPECT_EQ(circle.enabled, 0);
  // Both actors are locals of this test, so the unit lets go of them before they are destroyed.
  u.actor = nullptr;
  u.selection_circle = nullptr;
}

TEST_F(CutSceneTest, AMoveTravelsAlongTheTrackBuiltFromTheTemplate) {
  ASSERT_TRUE(start_here(false, true, false));
  CutSceneInterface& c = cut_scene_interface;
  EXPECT_EQ(c.state, CutSceneInterface::MOVING_IN);
  EXPECT_EQ(c.camera_move, 1);
  EXPECT_EQ(camera_manager.mode(), FollowCamera::TRACK_MODE);
  ASSERT_TRUE(c.follow_camera->is_track_active());
  CameraTrackArray& tracks = *c.follow_camera->tracks;
  // The start writes the flight into the play track, using the move track as its pattern. The keys
  // read below are the written ones, as the file's play track has zeros there.
  const CameraTrack& p = *tracks.track(tracks.find_animated("cut_scene_play"));
  const CameraView from;  // no view camera: the default view
  // Rising above the start, across, then at the new point turning to its heading.
  EXPECT_EQ(p.keys[0].x, from.target.x);
  // The pattern's Z is added to the starting height: key 3 has Z 30.
  EXPECT_EQ(p.keys[3].z, from.target.z + 30);
  EXPECT_EQ(p.keys[0].d, from.distance);
  // The track holds degrees and the view radians. The first key takes the view's own pitch, not
  // the 20 of the pattern, so the flight begins without a jump.
  EXPECT_NEAR(p.keys[0].b, from.pitch * 180 / PI, 1e-4f);
  // The pattern gives key 3 a distance of 100 + 3 * 10 = 130, but the camera does not move closer
  // than it started.
  EXPECT_NEAR(p.keys[3].d, std::max(130.0f, from.distance), 1e-4f);
  // Key 7 lies half way between the old and the new point, while its distance 100 + 70 and pitch
  // 20 + 7 come straight from the pattern.
  EXPECT_NEAR(p.keys[7].x, from.target.x + (500 - from.target.x) * 0.5f, 1e-3f);
  EXPECT_NEAR(p.keys[7].y, from.target.y + (600 - from.target.y) * 0.5f, 1e-3f);
  EXPECT_EQ(p.keys[7].d, 170.0f);
  EXPECT_EQ(p.keys[7].b, 27.0f);
  EXPECT_EQ(p.keys[12].x, 500.0f);
  // The heights now count from the new point: its 70 plus the pattern's 120 for key 12.
  EXPECT_EQ(p.keys[12].z, 70.0f + 120);
  // The camera has reached the new point and turned half way to the heading of 90; key 14 has the
  // whole turn.
  EXPECT_NEAR(p.keys[12].a, from.heading * 180 / PI + (90 - from.heading * 180 / PI) * 0.5f, 1e-3f);
  EXPECT_EQ(p.keys[12].d, 300.0f);
  EXPECT_NEAR(p.keys[14].a, 90.0f, 1e-4f);
  EXPECT_EQ(p.keys[14].d, 300.0f);
  // The last key has the pitch asked for and not the pattern's 34, so the cut-scene camera can
  // take over at the same view.
  EXPECT_NEAR(p.keys[14].b, 20.0f, 1e-4f);
  // 14 keys after the first, 200 ms apart.
  EXPECT_EQ(p.keys[14].time, 2800);
  EXPECT_GT(p.step, 0.0f);
  // At the track's end the cut-scene camera takes over at the view asked for.
  run_while(CutSceneInterface::MOVING_IN, 16);
  EXPECT_EQ(c.state, CutSceneInterface::RUNNING);
  // SetUp starts the clock at 10000, so the flight lasted at least until its last key.
  EXPECT_GE(frame_clock.game_ms, 10000u + 2800u);
  EXPECT_EQ(camera_manager.mode(), CutSceneInterface::CAMERA_MODE);
  // The move back travels to the saved mode's view, then that mode returns.
  ASSERT_TRUE(c.end(frame_clock.game_ms, CutSceneInterface::FADE_OUT, true, false));
  EXPECT_EQ(c.state, CutSceneInterface::MOVING_BACK);
  EXPECT_EQ(camera_manager.mode(), FollowCamera::TRACK_MODE);
  run_while(CutSceneInterface::MOVING_BACK, 16);
  EXPECT_FALSE(c.is_active());
  EXPECT_EQ(camera_manager.mode(), 0);
}

// A flight behind the start's wipes waits at its first key while they cover the picture and is seen
// whole once they clear, whether the start asked for it or a camera change in the black hold did.
TEST_F(CutSceneTest, AFlightBehindTheWipesSetsOffAsTheyClear) {
  struct Case {
    const char* label;
    bool start_moves;
    bool change_in_hold;
  };
  const Case cases[] = {
      {"a start with a move", true, false},
      {"a fixed start, a change with a move in the black hold", false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    CutSceneInterface& c = cut_scene_interface;
    // The track camera left somewhere else by an earlier track.
    CameraView elsewhere;
    elsewhere.target = D3DVECTOR{-900, -900, 0};
    // Leaves the track camera far from the flight's first key, so at_first_key() cannot hold by
    // chance from an old position.
    motions_[FollowCamera::TRACK_MODE].start(elsewhere, elsewhere, 0);
    ASSERT_TRUE(start_here(false, k.start_moves, true));
    ASSERT_EQ(c.state, CutSceneInterface::FIRST_WIPE);
    const CameraMotion& track_motion = camera_manager.camera(FollowCamera::TRACK_MODE);
    CameraTrackArray& tracks = *c.follow_camera->tracks;
    const CameraTrack& p = *tracks.track(tracks.find_animated("cut_scene_play"));
    // Reads the camera and the track at each call, so it follows a track rebuilt by a change in
    // the hold. Exact comparison is meant: a waiting camera stands on the key itself.
    const auto at_first_key = [&] {
      const CameraView& v = track_motion.get_target();
      return v.target.x == p.keys[0].x && v.target.y == p.keys[0].y;
    };
    run_while(CutSceneInterface::FIRST_WIPE, 16);
    ASSERT_EQ(c.state, CutSceneInterface::BLACK_HOLD);
    // In the second case the start had a fixed view, so the flight exists only from this change
    // on.
    if (k.change_in_hold) {
      ASSERT_TRUE(c.change_camera_ex(true, 500, 600, 70, 300, 90, 20));
      EXPECT_EQ(c.state, CutSceneInterface::BLACK_HOLD);
    }
    ASSERT_EQ(c.camera_move, 1);
    frame(16);
    EXPECT_TRUE(at_first_key()) << "held at the start in the black";
    run_while(CutSceneInterface::BLACK_HOLD, 16);
    for (int i = 0; i < 1000 && c.state == CutSceneInterface::SECOND_WIPE; ++i) {
      frame(16);
      // The frame just played may have ended the sweep and set the camera moving. The position is
      // therefore checked only while the sweep is still on.
      ASSERT_TRUE(c.state != CutSceneInterface::SECOND_WIPE || at_first_key()) << "frame " << i;
    }
    ASSERT_EQ(c.state, CutSceneInterface::MOVING_IN);
    EXPECT_TRUE(c.follow_camera->is_track_active());
    // The whole flight after the wipes, toward the point asked for.
    const uint32_t flight = run_while(CutSceneInterface::MOVING_IN, 16);
    // The full 2800 ms of the track must remain. A flight that had begun behind the wipes would
    // come out shorter by the time it spent there.
    EXPECT_NEAR(double(flight), 2800.0, 50.0);
    EXPECT_EQ(c.state, CutSceneInterface::RUNNING);
    EXPECT_EQ(camera_manager.mode(), CutSceneInterface::CAMERA_MODE);
    EXPECT_EQ(camera_manager.camera(CutSceneInterface::CAMERA_MODE).get_target().target.x, 500.0f);
    c.stop();
  }
}

TEST_F(CutSceneTest, AMoveWithoutItsTracksPlaysWithoutTheMoveAndSaysSoOnce) {
  // Each case takes away something the move needs; `said` is a part of the message expected for
  // it.
  struct Case {
    const char* what;
    std::string file;  // empty: no file read
    const char* said;
  };
  const Case cases[] = {
      {"no file", "", "no camera track file"},
      {"no move track", cut_scene_file(15, -1, false, true), "no track \"cut_scene_move\""},
      {"no play track", cut_scene_file(15, -1, true, false), "no track \"cut_scene_play\""},
      {"unequal key counts", cut_scene_file(15, 12), "different key counts"},
  };
  for (const Case& k : cases) {
    if (k.file.empty())
      cut_scene_interface.follow_camera->tracks = std::make_unique<CameraTrackArray>();
    else
      use_tracks(k.file);
    // The flag outlives a stop(), so it is cleared to let each case give its own message.
    cut_scene_interface.move_refusal_said = 0;
    // The first start must give the reason and the second must stay silent, though both are played
    // the same way.
    for (int twice = 0; twice < 2; ++twice) {
      testing::internal::CaptureStderr();
      ASSERT_TRUE(start_here(false, true, false)) << k.what;
      const std::string said = testing::internal::GetCapturedStderr();
      if (twice == 0)
        EXPECT_NE(said.find(k.said), std::string::npos) << k.what << ": " << said;
      else
        EXPECT_EQ(said, "") << k.what;
      // The start succeeds without the flight: it goes straight to RUNNING at the fixed view and
      // does not wait in MOVING_IN.
      EXPECT_EQ(cut_scene_interface.state, CutSceneInterface::RUNNING) << k.what;
      EXPECT_EQ(cut_scene_interface.camera_move, 0) << k.what;
      EXPECT_EQ(camera_manager.mode(), CutSceneInterface::CAMERA_MODE) << k.what;
      cut_scene_interface.stop();
      EXPECT_EQ(camera_manager.mode(), 0) << k.what;
    }
  }
}

TEST(CutSceneBars, TheBarsAre55PixelsAtFullFadeOnA640WideScreenAndGrowInProportion) {
  // The heights fit 55 * width / 640 * fade / 255, rounded down: 800 at full fade gives 68.75, so
  // 68, and 640 at half fade gives 27.5, so 27. At fade 9 the result of 1.94 becomes 1 and is
  // answered as 0, while fade 10 gives 2.16 and a bar of 2.
  struct Case {
    int width;
    float fade;
    int height;
  };
  const Case cases[] = {
      {640, 255, 55},    {1024, 255, 88}, {1280, 255, 110}, {800, 255, 68},
      {640, 127.5f, 27}, {640, 0, 0},     {640, 9, 0},  // a bar of a pixel or less is not drawn
      {640, 10, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CutSceneInterface::bar_height(c.width, c.fade), c.height) << c.width << " at " << c.fade;
}

}  // namespace
