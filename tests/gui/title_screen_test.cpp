// The timed caption: its two alphas over the timeline, the end in the logic pass, the game clock
// that pauses it, the 30-character text and the Enter key.
#include "gui/title_screen.h"

#include <gtest/gtest.h>

#include "flow/sys.h"
#include "foundation/frame_clock.h"

namespace {

TEST(TitleScreen, AlphasOverTheTimeline) {
  struct Case {
    const char* text;
    uint32_t total, fade_in, fade_out;
    uint32_t at;  // ms after the start
    int text_alpha, black_alpha;
  };
  const Case cases[] = {
      // Fade-in of 1000 ms: 127 after 500 ms; with a text the black is opaque at once.
      {"Chapter", 5000, 1000, 1000, 0, 0, 255},
      {"Chapter", 5000, 1000, 1000, 500, 127, 255},
      {"Chapter", 5000, 1000, 1000, 1000, 255, 255},
      // Without a text the black fades in with it.
      {"", 5000, 1000, 1000, 500, 127, 127},
      {"", 5000, 1000, 1000, 250, 63, 63},
      // Total 3000, fade-out 1000: full until 2000, then down to 0 at the end, 0 after it.
      {"Chapter", 3000, 1000, 1000, 2000, 255, 255},
      {"Chapter", 3000, 1000, 1000, 2001, 254, 254},
      {"Chapter", 3000, 1000, 1000, 2500, 127, 127},
      {"Chapter", 3000, 1000, 1000, 3000, 0, 0},
      {"Chapter", 3000, 1000, 1000, 3001, 0, 0},
      // Fades of 0 are empty phases: nothing is divided by them.
      {"Chapter", 3000, 0, 0, 0, 255, 255},
      {"Chapter", 3000, 0, 0, 3000, 255, 255},
      {"Chapter", 3000, 0, 0, 3001, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" at " << c.at);
    TitleScreen t;
    t.show(100000, c.text, c.total, c.fade_in, c.fade_out);
    const TitleScreen::Alphas a = t.alphas(100000 + c.at);
    EXPECT_EQ(a.text, c.text_alpha);
    EXPECT_EQ(a.black, c.black_alpha);
  }
}

TEST(TitleScreen, EndsOnTheGameClockAndScriptsWait) {
  const uint32_t saved = frame_clock.game_ms;
  TitleScreen t;
  EXPECT_EQ(t.is_done(), 1);
  frame_clock.game_ms = 50000;
  t.show(frame_clock.game_ms, "The siege", 3000, 1000, 1000);
  EXPECT_EQ(t.is_done(), 0);
  // Paused: the clock stands, and so does the caption.
  for (int i = 0; i < 10; ++i) t.update();
  EXPECT_EQ(t.is_done(), 0);
  frame_clock.game_ms = 53000;
  t.update();
  EXPECT_EQ(t.is_done(), 0) << "at its end, not past it";
  frame_clock.game_ms = 53001;
  t.update();
  EXPECT_EQ(t.is_done(), 1);
  // A new caption replaces one that runs; a text over 30 characters is cut.
  t.show(frame_clock.game_ms, "Short", 1000, 0, 0);
  t.show(frame_clock.game_ms, "0123456789012345678901234567890123456789", 1000, 0, 0);
  EXPECT_STREQ(t.text, "012345678901234567890123456789");
  t.show(frame_clock.game_ms, nullptr, 1000, 0, 0);
  EXPECT_STREQ(t.text, "");
  t.clear();
  EXPECT_EQ(t.shown, 0);
  EXPECT_EQ(t.total_time, 0u);
  frame_clock.game_ms = saved;
}

}  // namespace
