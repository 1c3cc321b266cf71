// A display change on the recording device: the window takes the size or full screen, a reset
// brings the presentation interval (vertical sync) in, and a window or a reset that refuses brings
// the settings before back with a message.
#include <string>
#include <vector>

#include "engine3d/render_device.h"
#include "flow/sys.h"
#include "platform/gpu/gpu_recording.h"
#include "tests/engine3d/recording_device.h"
#include "tests/support/test_support.h"

namespace {

// Requests display changes on a recording device and checks what a change touches: the window, the
// device reset and the settings kept in render_device. record_window is hooked in as the window
// callback; it logs the size it is given and can be told to refuse. A change runs as
// request_display, then test_device answering 1, then reset_device, which makes the window call
// and the reset. The call log, the refusal switch and render_device are globals, so SetUp and each
// case put them back to a known start.
struct WindowCall {
  int width, height;
  bool full_screen;
};
std::vector<WindowCall> window_calls;
bool window_refuses = false;

bool record_window(void*, int width, int height, bool full_screen) {
  window_calls.push_back({width, height, full_screen});
  // The call is logged even when it is refused, so the call that brings the old size back shows up
  // in the list too.
  return !window_refuses;
}

class DisplayChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_recording_backend();
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    render_device.set_window_display = &record_window;
    window_calls.clear();
    window_refuses = false;
    gpu_recorder.log.clear();
  }
  void TearDown() override {
    render_device.set_window_display = nullptr;
    gpu_recorder.failures.clear();
    leave_recording_backend();
  }
  int resets() const { return int(gpu_recorder.lines("Reset").size()); }
};

TEST_F(DisplayChangeTest, AppliedOrFallenBack) {
  const DisplaySettings start = render_device.display;
  ASSERT_EQ(start, (DisplaySettings{1024, 768, 0, 1})) << "a window of the frame's size, vertical sync on";
  EXPECT_EQ(render_device.present_params.presentation_interval, D3DPRESENT_INTERVAL_DEFAULT);
  // In the refused case both window calls are answered false and no Reset is sent. In the failed
  // case the first reset_device sends two, one with the wanted settings and one with those before;
  // the retry sends the third, without another window call.
  const struct Case {
    const char* what;
    DisplaySettings wanted;
    bool refuse_window, fail_reset;
    bool applied;
    std::vector<WindowCall> calls;  // sizes given to the window, in order
    int resets;
  } cases[] = {
      {"a smaller window", {800, 600, 0, 1}, false, false, true, {{800, 600, false}}, 1},
      {"vertical sync off alone: no window change", {1024, 768, 0, 0}, false, false, true, {}, 1},
      {"the window refuses full screen",
       {1280, 1024, 1, 1},
       true,
       false,
       false,
       {{1280, 1024, true}, {1024, 768, false}},
       0},
      {"the reset fails: the window goes back",
       {800, 600, 1, 0},
       false,
       true,
       false,
       {{800, 600, true}, {1024, 768, false}},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written straight into the device without a reset, so each case starts from 1024 x 768 with
    // vertical sync whatever the case before left.
    render_device.display = start;
    render_device.present_params.presentation_interval = D3DPRESENT_INTERVAL_DEFAULT;
    window_calls.clear();
    gpu_recorder.log.clear();
    window_refuses = c.refuse_window;
    if (c.fail_reset) gpu_recorder.failures["Reset"] = D3DERR_DEVICELOST;
    render_device.request_display(c.wanted);
    EXPECT_EQ(render_device.test_device(), 1) << "a requested display asks for a restore";
    render_device.reset_device();
    if (c.fail_reset) {
      // The reset with the settings before failed too: the next restore tries again.
      gpu_recorder.failures.clear();
      // After both resets failed there is no back surface, but the device still asks for a
      // restore, so calling reset_device again can recover it.
      EXPECT_EQ(render_device.test_device(), 1);
      EXPECT_EQ(render_device.back_surface, nullptr);
      render_device.reset_device();
    }
    EXPECT_FALSE(render_device.display_pending());
    const DisplaySettings expected = c.applied ? c.wanted : start;
    EXPECT_EQ(render_device.display, expected);
    EXPECT_EQ(render_device.present_params.presentation_interval,
              expected.vsync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE);
    // An ASSERT, because the loop below indexes window_calls by the expected length.
    ASSERT_EQ(window_calls.size(), c.calls.size());
    for (size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(window_calls[i].width, c.calls[i].width);
      EXPECT_EQ(window_calls[i].height, c.calls[i].height);
      EXPECT_EQ(window_calls[i].full_screen, c.calls[i].full_screen);
    }
    EXPECT_EQ(resets(), c.resets);
    if (c.applied) {
      EXPECT_EQ(render_device.display_message, "");
    } else {
      EXPECT_NE(render_device.display_message.find("could not be set"), std::string::npos)
          << render_device.display_message;
      EXPECT_NE(render_device.display_message.find("1024 x 768 is back"), std::string::npos)
          << render_device.display_message;
    }
    EXPECT_NE(render_device.back_surface, nullptr) << "the device works after the change";
  }
}

TEST_F(DisplayChangeTest, InjectedModesStandInForTheDisplays) {
  render_device.injected_modes = {{1600, 1200, 60}, {1024, 768, 60}};
  const std::vector<win::ScreenMode> modes = render_device.display_modes();
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0].width, 1600);
  EXPECT_EQ(modes[1].height, 768);
  // render_device outlives the test, so modes left here would still be set for later ones.
  render_device.injected_modes.clear();
}

}  // namespace
