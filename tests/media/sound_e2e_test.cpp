// What the speakers get: OpenAL Soft's wave driver writes the mixed output to a file, which these
// tests measure. A positioned sound is heard on its side, the music fades out over eight seconds,
// pausing silences the effects until resuming brings them back, and streamed sound has no gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/frame_clock.h"
#include "foundation/game_set.h"
#include "media/media_imports.h"
#include "media/music_player.h"
#include "media/sound_3d.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "media/video_reader.h"
#include "platform/os/os_path.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"

namespace {

constexpr int RATE = 22050;

// Sound on OpenAL's wave driver (set before the library first reads its settings), in the
// sample data with its sound table.
class SpeakerTest : public ::testing::Test {
 protected:
  SpeakerTest() : cwd_(sample_data_dir()) {
    out_ = dir_ / "out.wav";
    write_file(dir_ / "alsoft.conf",
               "[general]\nchannels = stereo\nfrequency = 22050\nperiod_size = 512\nsample-type = "
               "int16\ndither = false\n"
               "[wave]\nfile = " +
                   out_.string() + "\n");
    setenv("ALSOFT_CONF", (dir_ / "alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    os::Path::forget_listings();
    use_test_imports();
    sound_3d.init();
    game_set.init();
    game_set.select(game_set.find("STD"));
    sound_res.init();
    sound_man.init();
  }
  ~SpeakerTest() override {
    finish();
    sound_res.deinit();
    game_set.free();
    use_test_imports();
  }
  // Closes the device, so the file is complete, and reads it.
  void finish() {
    if (!sound_3d.is_open()) return;
    music_player.deinit();
    sound_man.deinit();
    sound_3d.deinit();
    // The driver writes an extensible format chunk, which the game's reader does not take.
    const std::string bytes = read_file(out_);
    bytes::Reader r(bytes.data(), bytes.size());
    ASSERT_EQ(r.fixed_string(4), "RIFF");
    r.skip(8);
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    while (r.left() >= 8) {
      const std::string tag = r.fixed_string(4);
      const uint32_t length = r.u32();
      const size_t body = r.pos();
      if (tag == "fmt ") {
        r.u16();
        channels = r.u16();
        rate = r.u32();
        r.skip(6);
        bits = r.u16();
      } else if (tag == "data") {
        const size_t n = std::min<size_t>(length, r.left()) / 2;
        samples_.resize(n);
        for (size_t i = 0; i < n; ++i) samples_[i] = r.i16();
        break;
      }
      r.seek(body + length);
    }
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(bits, 16);
    ASSERT_EQ(rate, static_cast<uint32_t>(RATE));
  }
  // Loudness of one channel over [from, to) seconds of output.
  double rms(int channel, double from, double to) const {
    const size_t a = static_cast<size_t>(from * RATE), b = static_cast<size_t>(to * RATE);
    double sum = 0;
    size_t n = 0;
    for (size_t f = a; f < b && f * 2 + 1 < samples_.size(); ++f, ++n) {
      const double v = samples_[f * 2 + static_cast<size_t>(channel)];
      sum += v * v;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
  }
  double both(double from, double to) const { return rms(0, from, to) + rms(1, from, to); }
  // Seconds from the start of the output to its first sample that is not silent.
  double first_sound() const {
    size_t f = 0;
    while (f * 2 + 1 < samples_.size() && samples_[f * 2] == 0 && samples_[f * 2 + 1] == 0) ++f;
    return static_cast<double>(f) / RATE;
  }
  // The longest run of exact silence on both channels within [from, to) seconds, in ms.
  double longest_silence_ms(double from, double to) const {
    size_t longest = 0, run = 0;
    for (size_t f = static_cast<size_t>(from * RATE); f < static_cast<size_t>(to * RATE); ++f) {
      const bool silent = f * 2 + 1 >= samples_.size() || (samples_[f * 2] == 0 && samples_[f * 2 + 1] == 0);
      run = silent ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return static_cast<double>(longest) * 1000.0 / RATE;
  }
  // Streams a file on stream 1 as the intro and the music player do, one update a frame: frames of
  // 16 ms with a stall of `stall_ms` now and then, for `ms` of real time.
  static void stream(const char* path, int ms, int stall_ms) {
    VideoReader reader;
    reader.open(path, sound_man.stream(1));
    ASSERT_TRUE(reader.has_audio()) << path;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0;; ++frame) {
      const auto now =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      if (now.count() > ms) break;
      reader.update(static_cast<uint32_t>(now.count()));
      wait_ms(frame % 20 == 19 ? stall_ms : 16);
    }
    reader.close();
  }
  static void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  TempDir dir_;
  ScopedCwd cwd_;
  std::filesystem::path out_;
  std::vector<int16_t> samples_;
};

}  // namespace

TEST_F(SpeakerTest, APositionedSoundIsLouderOnItsSide) {
  ASSERT_TRUE(sound_3d.is_open());
  // The listener at the origin faces +X with +Z up: -Y lies to its right.
  sound_3d.listener->set_from_camera(D3DVECTOR{0, 0, 0}, 0.0f, 0.0f, 0.0f);
  ASSERT_NE(sound_man.play_sound_at("BELL", D3DVECTOR{0, -150, 0}), 0);
  wait_ms(1000);
  ASSERT_NE(sound_man.play_sound_at("BELL", D3DVECTOR{0, 150, 0}), 0);
  wait_ms(1000);
  finish();
  // The output follows the wall clock only roughly while other tests run: the first sound starts
  // at its onset, the second some time later on the other side.
  double onset = 0;
  while (onset < 1.5 && both(onset, onset + 0.1) < 300.0) onset += 0.05;
  const double first_l = rms(0, onset, onset + 0.4), first_r = rms(1, onset, onset + 0.4);
  EXPECT_GT(first_l + first_r, 300.0) << "silent";
  EXPECT_GT(first_r, first_l * 1.5) << first_l << " " << first_r;
  bool left_heard = false;
  for (double t = onset + 0.4; t < onset + 2.5 && !left_heard; t += 0.05)
    left_heard = rms(0, t, t + 0.3) > 300.0 && rms(0, t, t + 0.3) > rms(1, t, t + 0.3) * 1.5;
  EXPECT_TRUE(left_heard) << "the second sound is not heard on the left";
}

TEST_F(SpeakerTest, PausingSilencesEffectsAndResumingBringsThemBack) {
  ASSERT_NE(sound_man.play_sound("FIRE_LOOP"), 0);
  wait_ms(1000);
  sound_man.set_volume(0);
  wait_ms(1000);
  sound_man.set_volume(100);
  wait_ms(1000);
  finish();
  // The output follows the wall clock only roughly while other tests run: find the gap.
  double onset = 0;
  while (onset < 2.0 && both(onset, onset + 0.1) < 300.0) onset += 0.05;
  const double playing = both(onset + 0.1, onset + 0.6);
  ASSERT_GT(playing, 300.0);
  int longest = 0, run = 0;
  double after = 0;
  for (double t = onset + 0.1; t < onset + 3.0; t += 0.1) {
    const double v = both(t, t + 0.1);
    run = v < playing * 0.02 ? run + 1 : 0;
    longest = std::max(longest, run);
    if (longest >= 5 && run == 0 && after == 0 && v > playing * 0.5) after = both(t + 0.1, t + 0.6);
  }
  EXPECT_GE(longest, 5) << "no silence while paused";
  EXPECT_NEAR(after / playing, 1.0, 0.25) << "not back at its level after resuming";
}

TEST_F(SpeakerTest, TheMusicFadesOutOverEightSeconds) {
  uint32_t& clock_ms = frame_clock.real_ms;
  uint32_t& elapsed = frame_clock.elapsed_ms;
  media_imports.music_count = [] { return int32_t{1}; };
  media_imports.music_file = [](int32_t) -> const char* { return "MENU.WMA"; };
  media_imports.sound_settings = [] {
    SoundSettings s;
    s.music_volume = 100;
    return s;
  };
  music_player.init();
  ASSERT_EQ(music_player.play(1, MUSIC_LOOP), 1);
  music_player.set_mode(MUSIC_FADE);
  const auto start = std::chrono::steady_clock::now();
  uint32_t last = 0;
  for (;;) {
    const uint32_t now = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
    if (now > 9000) break;
    elapsed = now - last;
    clock_ms = 1000 + now;
    last = now;
    music_player.update();
    wait_ms(10);
  }
  finish();
  // Half a second holds one whole note; the gain falls linearly from 1 at 0 s to 0 at 8 s.
  // The file starts when the device opens; the music starts a little later.
  double onset = 0;
  while (onset < 3.0 && both(onset, onset + 0.1) < 300.0) onset += 0.05;
  const double early = both(onset + 0.25, onset + 0.75), middle = both(onset + 3.75, onset + 4.25);
  const double end = static_cast<double>(samples_.size()) / 2 / RATE;
  EXPECT_GT(early, 300.0);
  EXPECT_NEAR(middle / early, (8000 - 4000) / (8000.0 - 500), 0.25);
  EXPECT_LT(both(end - 0.4, end), early * 0.05);
}

// A looped track repeats without a gap: the next play is queued before the current one ends.
TEST_F(SpeakerTest, ALoopedTrackRepeatsWithoutAGap) {
  uint32_t& clock_ms = frame_clock.real_ms;
  uint32_t& elapsed = frame_clock.elapsed_ms;
  media_imports.music_count = [] { return int32_t{1}; };
  media_imports.music_file = [](int32_t) -> const char* { return "MENU.WMA"; };
  media_imports.sound_settings = [] {
    SoundSettings s;
    s.music_volume = 100;
    return s;
  };
  music_player.init();
  ASSERT_EQ(music_player.play(1, MUSIC_LOOP), 1);
  const uint32_t length_ms = music_player.reader->duration_ms();
  ASSERT_GT(length_ms, 1000u);
  const uint32_t run_ms = 3 * length_ms + 1000;
  const auto start = std::chrono::steady_clock::now();
  uint32_t last = 0;
  for (int frame = 0;; ++frame) {
    const uint32_t now = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
    if (now > run_ms) break;
    elapsed = now - last;
    clock_ms = 1000 + now;
    last = now;
    music_player.update();
    wait_ms(frame % 20 == 19 ? 100 : 16);
  }
  finish();
  const double onset = first_sound();
  ASSERT_LT(onset, 2.0) << "no sound";
  const double three_plays = 3.0 * length_ms / 1000.0;
  EXPECT_LT(longest_silence_ms(onset, onset + three_plays), 20.0)
      << "after the sound began at " << onset << " s";
}

// Once a streamed movie or track has begun to sound, no stretch of its first seconds is exact
// silence: the stream starts with its lead queued (300 ms for a movie, 200 ms for a track) and is
// refilled that far ahead on every frame, so a frame that comes late by less than that is covered.
TEST_F(SpeakerTest, AMoviesSoundHasNoGaps) {
  stream("MOVIE\\INTRO.WMV", 3000, 200);
  finish();
  // A loaded machine may start the sound late; what counts is that, once begun, it does not stop.
  const double onset = first_sound();
  ASSERT_LT(onset, 2.0) << "no sound";
  const double checked = onset < 0.5 ? 2.5 : 1.0;
  EXPECT_LT(longest_silence_ms(onset, onset + checked), 4.0) << "after the sound began at " << onset << " s";
}

TEST_F(SpeakerTest, AMusicTrackHasNoGaps) {
  stream("MUSIC\\MENU.WMA", 3000, 100);
  finish();
  // A loaded machine may start the sound late; what counts is that, once begun, it does not stop.
  const double onset = first_sound();
  ASSERT_LT(onset, 2.0) << "no sound";
  const double checked = onset < 0.5 ? 2.5 : 1.0;
  EXPECT_LT(longest_silence_ms(onset, onset + checked), 4.0) << "after the sound began at " << onset << " s";
}
