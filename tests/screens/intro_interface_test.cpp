// The intro over simulated frames, without a device: movies that cannot be played are skipped
// after one warning each, and the intro goes on to its end.
#include "screens/intro_interface.h"

#include <filesystem>
#include <string>

#include "foundation/frame_clock.h"
#include "media/mouse_key.h"
#include "media/video_reader.h"
#include "platform/os/os_path.h"
#include "screens/screen_imports.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t TICK_MS = 33;

// The state the intro asked for, through its import slot.
AppState requested = AppState::intro;

class IntroTest : public ::testing::Test {
 protected:
  IntroTest() : cwd_(dir_.path()) {
    std::filesystem::create_directories(dir_ / "MOVIE");
    os::Path::forget_listings();
    captured_boxes().clear();
    mouse.event_key = mouse.event_scan = 0;
    frame_clock.real_ms = 100000;
    requested = AppState::intro;
    screen_imports.set_state = [](AppState state) { requested = state; };
  }
  ~IntroTest() override { intro_interface.close(); }
  // Runs frames until the intro asks for the next state; answers the frames it took, or -1.
  static int frames_to_the_end(int limit) {
    intro_interface.open();
    for (int frame = 0; frame < limit; ++frame) {
      intro_interface.draw(0);
      intro_interface.input();
      intro_interface.animate();
      frame_clock.real_ms += TICK_MS;
      if (requested != AppState::intro) return frame;
    }
    return -1;
  }

  TempDir dir_;
  ScopedCwd cwd_;
};

}  // namespace

TEST_F(IntroTest, MoviesThatCannotBePlayedAreSkippedAfterOneWarning) {
  write_file(dir_ / "MOVIE" / "VORTELL.WMV", std::string(4000, 'x'));
  write_file(dir_ / "MOVIE" / "INTRO.WMV", "");
  os::Path::forget_listings();
  // The still picture holds four seconds; the movies take no frame of their own.
  const int frames = frames_to_the_end(1000);
  ASSERT_GE(frames, 0) << "the intro never ended";
  EXPECT_LE(frames, static_cast<int>(IntroInterface::STILL_MS / TICK_MS) + 3);
  EXPECT_EQ(intro_interface.step, 4);
  ASSERT_EQ(captured_boxes().size(), 2u);
  EXPECT_EQ(captured_boxes()[0].text.rfind("Cannot play MOVIE\\VORTELL.WMV: ", 0), 0u)
      << captured_boxes()[0].text;
  EXPECT_EQ(captured_boxes()[1].text.rfind("Cannot play MOVIE\\INTRO.WMV: ", 0), 0u)
      << captured_boxes()[1].text;
}

// A movie that opens but has nowhere to go (no texture and no sound source) is skipped too.
TEST_F(IntroTest, AMovieWithNothingToShowOrPlayIsSkipped) {
  for (const char* name : {"VORTELL.WMV", "INTRO.WMV"})
    std::filesystem::copy_file(sample_data_dir() / "MOVIE" / name, dir_ / "MOVIE" / name);
  os::Path::forget_listings();
  const int frames = frames_to_the_end(1000);
  ASSERT_GE(frames, 0) << "the intro never ended";
  EXPECT_LE(frames, static_cast<int>(IntroInterface::STILL_MS / TICK_MS) + 3);
  EXPECT_TRUE(captured_boxes().empty());
}

// A missing movie is skipped with one warning naming it: the still picture's four seconds remain.
TEST_F(IntroTest, MissingMoviesAreSkippedWithOneWarningEach) {
  const struct {
    const char* present;  // the one movie there, or null
    const char* missing[2];
  } cases[] = {
      {nullptr, {"MOVIE\\VORTELL.WMV", "MOVIE\\INTRO.WMV"}},
      {"VORTELL.WMV", {"MOVIE\\INTRO.WMV", nullptr}},
      {"INTRO.WMV", {"MOVIE\\VORTELL.WMV", nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.present ? c.present : "none");
    std::filesystem::remove_all(dir_ / "MOVIE");
    std::filesystem::create_directories(dir_ / "MOVIE");
    if (c.present)
      std::filesystem::copy_file(sample_data_dir() / "MOVIE" / c.present, dir_ / "MOVIE" / c.present);
    os::Path::forget_listings();
    captured_boxes().clear();
    requested = AppState::intro;
    const int frames = frames_to_the_end(1000);
    intro_interface.close();
    ASSERT_GE(frames, 0) << "the intro never ended";
    EXPECT_GE(frames, static_cast<int>(IntroInterface::STILL_MS / TICK_MS));
    const size_t expected = c.missing[1] ? 2 : 1;
    ASSERT_EQ(captured_boxes().size(), expected);
    for (size_t i = 0; i < expected; ++i)
      EXPECT_NE(captured_boxes()[i].text.find(c.missing[i]), std::string::npos) << captured_boxes()[i].text;
  }
}

// Any key skips the current item: from the logo movie past the still picture to the intro movie,
// from the still picture to the intro movie, from the intro movie to the end.
TEST_F(IntroTest, KeysSkipTheCurrentItem) {
  const struct { uint8_t step, after; } cases[] = {{1, 3}, {2, 3}, {3, 4}};
  for (const auto& c : cases) {
    intro_interface.open();
    intro_interface.step = c.step;
    mouse.event_key = 32;
    EXPECT_EQ(intro_interface.input(), 1);
    EXPECT_EQ(intro_interface.step, c.after) << int(c.step);
    mouse.event_key = 0;
    EXPECT_EQ(intro_interface.input(), 1) << "no key: consumed, nothing happens";
    EXPECT_EQ(intro_interface.step, c.after);
    intro_interface.close();
  }
}
