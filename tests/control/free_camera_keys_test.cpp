// The camera keys of play that no control mode reads: the free camera's arrows, modifiers, mouse
// and letter keys (its pitch stopping at the steepest the camera accepts), F11's status display,
// and nothing steered while another camera mode runs.
#include "control/free_camera_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "engine3d/camera.h"
#include "media/mouse_key.h"
#include "world/camera_manager.h"

namespace {

// Drives read_camera_keys() through hand-set fields of the global mouse and reads the outcome from
// camera 3. The order inside a step matters: fields first, then read_camera_keys(), then
// update(0), and get_saved() last. The cameras and the mouse are globals, so the constructor sets
// the cameras up anew for a test and the destructor clears the mouse fields as well; an arrow bit
// left set would steer the next test.
class FreeCameraKeysTest : public ::testing::Test {
 protected:
  FreeCameraKeysTest() {
    main_camera.init();
    camera_manager.init();
  }
  ~FreeCameraKeysTest() override {
    camera_manager.deinit();
    main_camera.deinit();
    mouse.arrow_bits = 0;
    mouse.shift_state = 0;
    mouse.event_key = mouse.event_scan = 0;
    mouse.right = 0;
    mouse.dx = mouse.dy = mouse.dz = 0;
  }
};

TEST_F(FreeCameraKeysTest, TheFreeCameraKeysTurnMoveRaiseAndReset) {
  CameraView start;
  // The target lies off the origin so that the default view, which "r" must bring back, differs
  // from the view the cases start from.
  start.target = D3DVECTOR{100.0f, 200.0f, 0.0f};
  camera_manager.camera(3).start(start, start, 0);
  camera_manager.camera(3).update(0);
  constexpr float DEG = 0.017453292f;
  struct Case {
    uint16_t arrows, shift;
    int32_t key;
    float heading, pitch, x, y, z;
  };
  // Arrows turn by a degree; Shift moves; Ctrl x5, Alt x20; "a" raises and "z" lowers.
  const Case cases[] = {
      {ARROW_LEFT, 0, 0, 1 * DEG, 0, 100, 200, 0},
      {ARROW_RIGHT, SHIFT_LCTRL, 0, -5 * DEG, 0, 100, 200, 0},
      {ARROW_UP, SHIFT_RALT, 0, 0, -20 * DEG, 100, 200, 0},
      {ARROW_DOWN, 0, 0, 0, 1 * DEG, 100, 200, 0},
      {0, 0, 'a', 0, 0, 100, 200, 1},
      {0, SHIFT_LCTRL, 'z', 0, 0, 100, 200, -5},
  };
  // The view is started again for each case, so the steps do not add up: Ctrl with the right arrow
  // must give exactly -5 degrees, not -4 after the left turn of the row before.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.arrows << " " << c.shift << " " << c.key);
    camera_manager.camera(3).start(start, start, 0);
    camera_manager.camera(3).update(0);
    mouse.arrow_bits = c.arrows;
    mouse.shift_state = c.shift;
    mouse.event_key = c.key;
    read_camera_keys();
    camera_manager.camera(3).update(0);
    const CameraView& v = camera_manager.camera(3).get_saved();
    EXPECT_NEAR(v.heading, c.heading, 1e-6);
    EXPECT_NEAR(v.pitch, c.pitch, 1e-6);
    EXPECT_NEAR(v.target.z, c.z, 1e-4);
  }
  // Shift + arrows move the target in the ground plane; "r" resets the view.
  camera_manager.camera(3).start(start, start, 0);
  camera_manager.camera(3).update(0);
  mouse.event_key = 0;
  mouse.arrow_bits = ARROW_UP;
  mouse.shift_state = SHIFT_LSHIFT;
  read_camera_keys();
  camera_manager.camera(3).update(0);
  const CameraView moved = camera_manager.camera(3).get_saved();
  // Only the length of the step is checked, one unit from (100, 200), so this holds whichever way
  // in the ground plane the up arrow points.
  EXPECT_NEAR(std::hypot(moved.target.x - 100.0f, moved.target.y - 200.0f), 1.0f, 1e-4);
  mouse.arrow_bits = 0;
  mouse.shift_state = 0;
  mouse.event_key = 'r';
  read_camera_keys();
  camera_manager.camera(3).update(0);
  EXPECT_TRUE(camera_view_equal(camera_manager.camera(3).get_saved(), CameraView()));
  // Angles stay within -pi..pi.
  CameraView edge = start;
  // 3.14 plus 20 degrees (0.349) is 3.489, beyond pi, so a full turn comes off and about -2.794 is
  // expected.
  edge.heading = 3.14f;
  camera_manager.camera(3).start(edge, edge, 0);
  camera_manager.camera(3).update(0);
  mouse.event_key = 0;
  mouse.arrow_bits = ARROW_LEFT;
  mouse.shift_state = SHIFT_RALT;
  read_camera_keys();
  camera_manager.camera(3).update(0);
  EXPECT_NEAR(camera_manager.camera(3).get_saved().heading, 3.14f + 20 * DEG - 2 * 3.14159265f, 1e-5);
}

// Held for 200 frames, the pitch keys and the mouse with its right button stop at the
// steepest pitch the camera accepts, either way, instead of turning the view over.
TEST_F(FreeCameraKeysTest, TheFreeCameraPitchStopsAtTheSteepestTheCameraAccepts) {
  struct Case {
    uint16_t arrows, shift;
    int32_t dy;
    float sign;
  };
  const Case cases[] = {
      {ARROW_UP, 0, 0, -1.0f},
      {ARROW_DOWN, 0, 0, 1.0f},
      {ARROW_UP, SHIFT_RALT, 0, -1.0f},
      {ARROW_DOWN, SHIFT_LCTRL, 0, 1.0f},
      {0, 0, 40, 1.0f},
      {0, 0, -40, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.arrows << " " << c.shift << " " << c.dy);
    CameraView start;
    // Begins 0.3 rad (about 17 degrees) to the side the keys push towards. Even at one degree a
    // frame, 200 frames would then carry an unlimited pitch far past the vertical.
    start.pitch = 0.3f * c.sign;
    camera_manager.camera(3).start(start, start, 0);
    camera_manager.camera(3).update(0);
    mouse.arrow_bits = c.arrows;
    mouse.shift_state = c.shift;
    mouse.right = c.dy != 0;
    mouse.dy = c.dy;
    float before = start.pitch;
    for (int frame = 0; frame < 200; ++frame) {
      read_camera_keys();
      camera_manager.camera(3).update(0);
      const float pitch = camera_manager.camera(3).get_saved().pitch;
      // Multiplying both sides by the sign lets one comparison serve both directions: the pitch
      // may stand still at the limit but may not come back from it.
      EXPECT_GE(pitch * c.sign, before * c.sign) << frame << ": never turned back";
      before = pitch;
    }
    CameraView v = camera_manager.camera(3).get_saved();
    EXPECT_NEAR(v.pitch, c.sign * Camera::MAX_PITCH, 1e-6);
    EXPECT_EQ(main_camera.clamp_view(v, 0), 1) << "the camera takes the view as it is";
  }
  mouse.right = 0;
  mouse.dy = 0;
}

TEST_F(FreeCameraKeysTest, F11TogglesTheStatusDisplayAndSteersNothing) {
  CameraView start;
  camera_manager.camera(3).start(start, start, 0);
  camera_manager.camera(3).update(0);
  mouse.arrow_bits = ARROW_LEFT;
  // The key is recognised in two forms, as 0x5700 in event_key or as 87 in event_scan. The first
  // read turns the three flags off and the second turns them on, so the next form starts from the
  // same state.
  for (const auto& [key, scan] : {std::pair{0x5700, 0}, std::pair{0, 87}}) {
    SCOPED_TRACE(testing::Message() << key << " " << scan);
    mouse.event_key = key;
    mouse.event_scan = scan;
    read_camera_keys();
    EXPECT_EQ(camera_manager.display_flag, 0);
    EXPECT_EQ(camera_manager.show_status_bars, 0);
    EXPECT_EQ(camera_manager.show_name_labels, 0);
    read_camera_keys();
    EXPECT_EQ(camera_manager.display_flag, 1);
    EXPECT_EQ(camera_manager.show_status_bars, 1);
    EXPECT_EQ(camera_manager.show_name_labels, 1);
    camera_manager.camera(3).update(0);
    EXPECT_EQ(camera_manager.camera(3).get_saved().heading, 0.0f)
        << "the arrow waits for a frame without F11";
  }
}

TEST_F(FreeCameraKeysTest, TheKeysSteerNothingWhileTheHeroCameraIsOn) {
  camera_manager.set_mode(0);
  mouse.arrow_bits = ARROW_LEFT;
  mouse.event_key = 'a';
  read_camera_keys();
  // Camera 3 was never started here, so the default view is what it must still hold after the
  // update.
  camera_manager.camera(3).update(0);
  EXPECT_TRUE(camera_view_equal(camera_manager.camera(3).get_saved(), CameraView()));
}

}  // namespace
