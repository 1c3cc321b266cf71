// Speech scripts: subtitles revealed on the game clock, morph weights set and animated toward the
// next row, finishing at once, and the reading rules of the rows.
#include "media/speech_script.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/file_txt.h"
#include "foundation/frame_clock.h"
#include "media/media_imports.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"

namespace {

uint32_t& game_ms = frame_clock.game_ms;

struct FakeMorph {
  std::string name;
  std::vector<std::string> targets;
  // Both lists stay empty until the matching import is called, which lets the tests tell an
  // untouched morph from one set to zeros.
  std::vector<float> weights;
  std::vector<float> animated;
  uint32_t start = 0;
  int32_t duration = -1;
};

std::map<std::string, FakeMorph> morphs;

// The address of an unrelated int, good only as a non-null handle: it must not be read through as
// an Actor. The `find_morph` lambda below ignores it.
Actor* fake_actor() {
  static int actor;
  return reinterpret_cast<Actor*>(&actor);
}

FakeMorph& morph(const char* name) {
  return morphs.at(name);
}

class SpeechTest : public ::testing::Test {
 protected:
  SpeechTest() {
    // Set before a test calls `play`, so that track time 0 falls on game time 1000, the base that
    // `at` adds to.
    game_ms = 1000;
    use_test_imports();
    morphs.clear();
    morphs["mouth"] = FakeMorph{"mouth", {"rest", "open", "wide"}, {}, {}, 0, -1};
    morphs["brow"] = FakeMorph{"brow", {"flat", "up"}, {}, {}, 0, -1};
    media_imports.find_morph = [](Actor*, const char* name) -> Morph* {
      auto it = morphs.find(name);
      return it == morphs.end() ? nullptr : reinterpret_cast<Morph*>(&it->second);
    };
    media_imports.morph_target_count = [](Morph* m) {
      return static_cast<int32_t>(reinterpret_cast<FakeMorph*>(m)->targets.size());
    };
    // Answers a 1-based index and keeps 0 for an unknown name: for the mouth, `open` gives 2.
    media_imports.find_morph_target = [](Morph* m, const char* name) {
      const auto& t = reinterpret_cast<FakeMorph*>(m)->targets;
      for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == name) return static_cast<int32_t>(i + 1);
      return int32_t{0};
    };
    // The caller must pass one weight per target, as the copy takes `targets.size()` floats from a
    // bare pointer.
    media_imports.set_morph_weights = [](Morph* m, const float* w) {
      FakeMorph* f = reinterpret_cast<FakeMorph*>(m);
      f->weights.assign(w, w + f->targets.size());
    };
    media_imports.blend_morph_weights = [](Morph* m, const float* w, uint32_t start, int32_t duration) {
      FakeMorph* f = reinterpret_cast<FakeMorph*>(m);
      f->animated.assign(w, w + f->targets.size());
      f->start = start;
      f->duration = duration;
    };
  }
  ~SpeechTest() override {
    use_test_imports();
    use_test_imports();
  }
  void open(const std::string& text) {
    script_.read_header(new FileTxt(text.data(), static_cast<uint32_t>(text.size())));
    script_.set_model(fake_actor());
    script_.play();
  }
  void at(uint32_t track_ms) {
    game_ms = 1000 + track_ms;
    script_.update();
  }

  SpeechScript script_;
};

// The number in brackets is a percentage, and a target without one takes the full weight. In the
// text column `<comma>` keeps a comma from splitting the row.
const char* const LINE =
    "time,text,mouth,brow\r\n"
    "0.0s,Hello,open[40]|wide[25],\r\n"
    "1.5s,there<comma> friend<comma>,wide,up\r\n"
    "2.0s,good day.,rest,flat\r\n";

}  // namespace

TEST_F(SpeechTest, WordsAppearWhenTheirRowIsDue) {
  open(LINE);
  EXPECT_EQ(script_.state, SpeechScript::PLAYING);
  at(0);
  EXPECT_STREQ(script_.text(), "Hello");
  EXPECT_EQ(script_.next_row_time, -1);  // a due row at exactly the current time stops the reading
  // One millisecond later the next row has been read ahead: its time is known, but its words wait
  // until 1500.
  at(1);
  EXPECT_EQ(script_.next_row_time, 1500);
  at(1499);
  EXPECT_STREQ(script_.text(), "Hello");
  at(1500);
  // The new words are joined on with a space. The first `<comma>` of the row has become a comma,
  // while the second stays as written.
  EXPECT_STREQ(script_.text(), "Hello there, friend<comma>");
  at(1999);
  EXPECT_STREQ(script_.text(), "Hello there, friend<comma>");
  at(2100);
  EXPECT_STREQ(script_.text(), "Hello there, friend<comma> good day.");
  EXPECT_TRUE(script_.is_done());
  EXPECT_FALSE(script_.is_active());
}

TEST_F(SpeechTest, MorphWeightsLeaveTheRestToTheFirstTarget) {
  open(LINE);
  at(0);
  // `open[40]|wide[25]` hands out 0.65, and the first target, `rest`, takes the remaining 0.35.
  const std::vector<float> first = {0.35f, 0.4f, 0.25f};
  ASSERT_EQ(morph("mouth").weights.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(morph("mouth").weights[i], first[i], 1e-6f) << i;
  EXPECT_TRUE(morph("brow").weights.empty());  // an empty field changes nothing
  EXPECT_TRUE(morph("mouth").animated.empty());
  // Toward the row read ahead, from the previous read-ahead time (none: -1) to its time.
  at(100);
  EXPECT_EQ(morph("mouth").animated, (std::vector<float>{0.0f, 0.0f, 1.0f}));
  // The start is the clock plus the previous read-ahead time less the track time: 1100 - 101 =
  // 999, reached by unsigned wraparound. With 1501 ms to run, the blend ends at 2500, just when
  // the row at 1500 is due.
  EXPECT_EQ(morph("mouth").start, 1100u + (-1 - 100));
  EXPECT_EQ(morph("mouth").duration, 1501);
  EXPECT_EQ(morph("brow").animated, (std::vector<float>{0.0f, 1.0f}));
  // The next row read ahead moves on from the last one.
  at(1500);
  EXPECT_EQ(morph("mouth").animated, (std::vector<float>{1.0f, 0.0f, 0.0f}));
  // The previous read-ahead time now equals the track time, so the blend starts at the current
  // clock; its 500 ms end at 3000, where the row at 2000 is due.
  EXPECT_EQ(morph("mouth").start, 2500u);
  EXPECT_EQ(morph("mouth").duration, 500);
}

TEST_F(SpeechTest, NamingTheFirstTargetGivesItTheRestToo) {
  // The unknown name gets no share: `rest` has its own 0.4 plus the undivided 0.6. If `nosuch`
  // counted, `rest` would end at 0.7.
  open("t,mouth\r\n0.0s,rest[40]|nosuch[30]\r\n");
  at(0);
  EXPECT_NEAR(morph("mouth").weights[0], 1.0f, 1e-6f);
  EXPECT_EQ(morph("mouth").weights[1], 0.0f);
}

TEST_F(SpeechTest, TheRateScalesTheClock) {
  open(LINE);
  script_.set_rate(2.0f);
  at(0);
  // At double rate 749 ms of game time make 1498 ms of track, just short of the row at 1500.
  at(749);
  EXPECT_STREQ(script_.text(), "Hello");
  at(750);
  EXPECT_EQ(script_.current_time, 1500);
  EXPECT_STREQ(script_.text(), "Hello there, friend<comma>");
}

TEST_F(SpeechTest, PausingRunsThroughTheRestAtOnce) {
  open(LINE);
  at(0);
  script_.pause();
  EXPECT_TRUE(script_.is_active());
  // The other rows are far from due at 10 ms; the update after a pause passes over their times and
  // sets the weights outright.
  at(10);
  EXPECT_STREQ(script_.text(), "Hello there, friend<comma> good day.");
  EXPECT_TRUE(script_.is_done());
  EXPECT_EQ(morph("mouth").weights, (std::vector<float>{1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(morph("brow").weights, (std::vector<float>{1.0f, 0.0f}));
  script_.play();
  EXPECT_TRUE(script_.is_done());
}

TEST_F(SpeechTest, WithoutATextColumnOnlyTheFaceMoves) {
  // The letter after the number does not matter: `0.5x` is read as 500 ms, hence the duration of
  // 501 counted from -1.
  open("time,mouth\r\n0.5x,open\r\n,ignored\r\n1.0x,wide\r\n");
  at(0);
  EXPECT_TRUE(morph("mouth").weights.empty());
  EXPECT_EQ(morph("mouth").animated, (std::vector<float>{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(morph("mouth").duration, 501);
  at(500);
  EXPECT_STREQ(script_.text(), "");
  EXPECT_TRUE(script_.is_done());  // the row with an empty time ends the script
}

TEST_F(SpeechTest, LongSubtitlesGrowTheBuffer) {
  std::string text = "time,text\r\n";
  for (int i = 0; i < 30; ++i)
    text += std::to_string(i) + ".0s," + std::string(50, char('a' + i % 26)) + "\r\n";
  open(text);
  script_.pause();
  at(0);
  // 30 rows of 50 letters with 29 spaces between them make 1529 characters, the terminator not
  // counted.
  EXPECT_EQ(script_.length, 30 * 51 - 1);
  EXPECT_EQ(script_.capacity % SpeechScript::TEXT_STEP, 0);
  EXPECT_GE(script_.capacity, script_.length + 1);
  script_.free();
  EXPECT_EQ(script_.state, SpeechScript::EMPTY);
  EXPECT_EQ(script_.next_row_time, -1);
  EXPECT_STREQ(script_.text(), "");
}

TEST_F(SpeechTest, ATextBufferReadsAsItsSizeSays) {
  struct Case {
    std::string buffer;
    int32_t size;
    bool reads;
    const char* shown;  // the subtitle once run to its end
  };
  const std::string line = LINE;
  // The third case ends just before `2.0s`, so the last words are not shown. The refused buffers
  // have no `text` column or are empty; `read_header` plays a script without that column, but
  // `load_text` answers false for it.
  const Case cases[] = {
      {line, int32_t(line.size()), true, "Hello there, friend<comma> good day."},
      // Only the given size is read: the last row lies beyond it.
      {line + "9.0s,never,,\r\n", int32_t(line.size()), true, "Hello there, friend<comma> good day."},
      {line, int32_t(line.find("2.0s")), true, "Hello there, friend<comma>"},
      {"time,mouth\r\n0.5x,open\r\n", 24, false, ""},
      {"0 E; 250 A; 500 O\r\n", 19, false, ""},
      {"", 0, false, ""},
  };
  for (const Case& c : cases) {
    SpeechScript s;
    EXPECT_EQ(s.load_text(c.buffer.data(), c.size), c.reads) << c.buffer;
    // Pausing lets a single update run to the end. Refused scripts go through the same steps and
    // must still give an empty text, not a null one.
    s.pause();
    game_ms = 1000;
    s.update();
    EXPECT_STREQ(s.text(), c.shown) << c.buffer;
  }
}

TEST_F(SpeechTest, AMissingScriptIsFatal) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  EXPECT_FATAL(script_.load("SPEECH\\", "NONE.TXT"), "Error loading Speech Script : SPEECH\\NONE.TXT");
}
