// The music and ambience players on OpenAL's null device with the sample music: refusals, the
// stream sources they use, the fade arithmetic on the frame clock, looping and ambience volumes.
#include "media/music_player.h"

#include <gtest/gtest.h>

#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "media/ambient_music_player.h"
#include "media/sound_man.h"
#include "media/video_reader.h"
#include "platform/audio/al_api.h"
#include "platform/os/os_path.h"
#include "tests/media/sound_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The frame clock's real time and elapsed time.
uint32_t& clock_ms = frame_clock.real_ms;
uint32_t& elapsed_ms = frame_clock.elapsed_ms;

// Advances the frame clock as one frame of `ms`.
void frame(uint32_t ms) {
  clock_ms += ms;
  elapsed_ms = ms;
}

class MusicTest : public SoundLayerTest {
 protected:
  MusicTest() : cwd_(sample_data_dir()) { os::Path::forget_listings(); }
  void SetUp() override {
    SoundLayerTest::SetUp();
    clock_ms = 100000;
    elapsed_ms = 0;
    media_imports.music_count = [] { return int32_t{4}; };
    media_imports.music_file = [](int32_t id) -> const char* {
      static const char* files[] = {"MENU.WMA", "BATTLE.WMA", "WIND.WMA", "BIRDS.WMA"};
      return id >= 1 && id <= 4 ? files[id - 1] : nullptr;
    };
    media_imports.sound_settings = [] {
      SoundSettings s;
      s.music_volume = 50;
      s.ambient_volume = 40;
      return s;
    };
    sound_man.init();
    music_player.init();
    ambient_music_player.init();
  }
  void TearDown() override {
    music_player.deinit();
    ambient_music_player.deinit();
    sound_man.deinit();
    SoundLayerTest::TearDown();
  }
  static float gain_of(int stream) {
    return oal::get_source_float(sound_man.stream(stream)->name, oal::SourceParam::gain);
  }

  ScopedCwd cwd_;
};

}  // namespace

TEST_F(MusicTest, RefusedRequestsLeaveTheTrackAlone) {
  EXPECT_EQ(music_player.play(1, MUSIC_LOOP), 1);
  EXPECT_EQ(music_player.play(0, MUSIC_LOOP), 0);
  EXPECT_EQ(music_player.play(5, MUSIC_LOOP), 0);
  EXPECT_EQ(music_player.track_id, 1);
  music_player.deinit();
  EXPECT_EQ(music_player.play(1, MUSIC_LOOP), 0);
  EXPECT_EQ(music_player.stop(), -1);
  music_player.init();
  sound_man.deinit();
  EXPECT_EQ(music_player.play(1, MUSIC_LOOP), 0);
}

TEST_F(MusicTest, TracksPlayAtTheListenerWithThePlayersVolume) {
  ASSERT_EQ(music_player.play(2, MUSIC_LOOP), 1);
  Sound3dSource* s = sound_man.stream(1);
  EXPECT_EQ(s->relative, 1);
  EXPECT_EQ(s->position[0], 0.0f);
  EXPECT_FLOAT_EQ(gain_of(1), 0.5f);
  EXPECT_EQ(music_player.start_time, clock_ms);
  EXPECT_TRUE(music_player.is_playing(0));
  EXPECT_TRUE(music_player.is_playing(2));
  EXPECT_FALSE(music_player.is_playing(1));
  music_player.set_volume(30);
  EXPECT_FLOAT_EQ(gain_of(1), 0.3f);
  EXPECT_EQ(music_player.stop(), 1);
  EXPECT_FALSE(music_player.is_playing(0));
}

TEST_F(MusicTest, FadesRestartOnlyWhenEnteringFadeMode) {
  music_player.play(1, MUSIC_LOOP);
  music_player.set_mode(MUSIC_FADE);
  frame(1000);
  music_player.update();
  EXPECT_EQ(music_player.fade_remaining, 7000);
  music_player.set_mode(MUSIC_FADE);
  EXPECT_EQ(music_player.fade_remaining, 7000);
  music_player.set_mode(MUSIC_LOOP);
  music_player.set_mode(MUSIC_FADE);
  EXPECT_EQ(music_player.fade_remaining, 8000);
}

TEST_F(MusicTest, FadeGainFollowsTheRemainingTimeOnTheFrameClock) {
  music_player.play(1, MUSIC_LOOP);
  music_player.set_mode(MUSIC_FADE);
  frame(4000);
  music_player.update();  // gain from 8000 left, then 4000 left
  EXPECT_FLOAT_EQ(gain_of(1), 0.5f);
  EXPECT_EQ(music_player.fade_remaining, 4000);
  // A second update in the same frame applies the gain but does not shorten the fade.
  music_player.update();
  EXPECT_FLOAT_EQ(gain_of(1), 0.25f);
  EXPECT_EQ(music_player.fade_remaining, 4000);
  frame(3000);
  music_player.update();
  EXPECT_EQ(music_player.fade_remaining, 1000);
  frame(3000);
  music_player.update();
  EXPECT_EQ(music_player.fade_remaining, 0);
  EXPECT_NEAR(gain_of(1), 0.5f * 1000 / 8000, 1e-6f);
  EXPECT_FALSE(music_player.is_playing(0));
  frame(100);
  music_player.update();
  EXPECT_NEAR(gain_of(1), 0.5f * 1000 / 8000, 1e-6f);
  EXPECT_TRUE(music_player.reader->is_open);
}

TEST_F(MusicTest, ALoopingTrackIsQueuedAgainAtItsEnd) {
  music_player.play(4, MUSIC_LOOP);
  frame(20);
  music_player.update();
  EXPECT_GT(music_player.reader->audio_time, 0u);
  // The file's three seconds have passed on the sound's clock three times over: the next plays
  // are queued behind the last on the same clock, which runs on.
  const uint32_t start_time = music_player.start_time;
  music_player.reader->start = static_cast<int32_t>(Misc::now_ms() - 10000);
  frame(20);
  music_player.update();
  EXPECT_EQ(music_player.start_time, start_time);
  EXPECT_GE(music_player.reader->audio_time, 10000u);
  EXPECT_NE(music_player.reader->start, 0);
  frame(20);
  music_player.update();
  EXPECT_GT(music_player.reader->audio_time, 0u);
  EXPECT_TRUE(music_player.is_playing(4));
}

TEST_F(MusicTest, APlayOnceTrackEndsAndIsNoLongerPlaying) {
  ASSERT_EQ(ambient_music_player.play(4, 1, MUSIC_ONCE), 1);
  EXPECT_TRUE(ambient_music_player.is_playing(4, 1));
  ambient_music_player.readers[1]->start = static_cast<int32_t>(Misc::now_ms() - 10000);
  EXPECT_FALSE(ambient_music_player.is_playing(0, 1));
  ASSERT_EQ(music_player.play(4, MUSIC_ONCE), 1);
  music_player.update();
  EXPECT_TRUE(music_player.is_playing(0));
  music_player.reader->start = static_cast<int32_t>(Misc::now_ms() - 10000);
  music_player.update();
  EXPECT_FALSE(music_player.is_playing(0));
}

TEST_F(MusicTest, AmbienceTracksShareOneVolume) {
  EXPECT_EQ(ambient_music_player.play(3, 0, MUSIC_LOOP), 1);
  EXPECT_EQ(ambient_music_player.play(9, 1, MUSIC_ONCE), 0);
  EXPECT_EQ(ambient_music_player.play(3, 3, MUSIC_ONCE), 0);
  EXPECT_FLOAT_EQ(gain_of(2), 0.4f);
  EXPECT_FLOAT_EQ(gain_of(4), 0.4f);  // set whether or not a track plays
  ambient_music_player.set_mode(MUSIC_FADE, 0);
  frame(2500);
  ambient_music_player.update();
  frame(10);
  ambient_music_player.update();
  EXPECT_FLOAT_EQ(gain_of(2), 0.4f * 2500 / 5000);
  // Playing track 1 sets every ambience gain back to the full volume until the next update.
  ASSERT_EQ(ambient_music_player.play(4, 1, MUSIC_ONCE), 1);
  EXPECT_FLOAT_EQ(gain_of(2), 0.4f);
  frame(10);
  ambient_music_player.update();
  EXPECT_NEAR(gain_of(2), 0.4f * 2490 / 5000, 1e-6f);
  EXPECT_EQ(ambient_music_player.stop(0), 1);
  EXPECT_FALSE(ambient_music_player.is_playing(0, 0));
  EXPECT_TRUE(ambient_music_player.is_playing(4, 1));
}
