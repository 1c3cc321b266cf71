// The 2D wave player, the sound-effect mixer and volume and pan, on OpenAL's null device with the
// sample wave banks.
#include "media/sound_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "foundation/byte_io.h"
#include "media/audio.h"
#include "media/media_imports.h"
#include "media/music_com.h"
#include "media/sound_pan.h"
#include "platform/audio/cd_audio.h"
#include "platform/audio/ds_audio.h"
#include "platform/os/os_path.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "tools/build_data/wave_writer.h"

namespace {

// The default three seconds outlast the pauses in the tests below, so a voice filled with this
// wave stays busy until the test ends or stops it.
build_data::Bytes long_wave(uint32_t ms = 3000) {
  build_data::WaveSpec s;
  s.samples = build_data::synth_samples("tone", 300, 0, ms, 22050, 30, 1);
  return build_data::write_wave(s);
}

// The working directory changes first, because cwd_ is a member and is built before the
// constructor's body; the audio calls then run with the sample data as current directory. On the
// way out the destructor's body closes the mixer and the player before cwd_ puts the old directory
// back.
class WavePlayerTest : public ::testing::Test {
 protected:
  WavePlayerTest() : cwd_(sample_data_dir()) {
    os::Path::forget_listings();
    use_test_imports();
    audio.init();
    // Each test counts its plays from the first id.
    audio.id_counter = 0;
  }
  // The mixer is closed before the player it plays through. Tests that never call se.init() come
  // through here too, so se.deinit() has to accept a mixer that was not opened.
  ~WavePlayerTest() override {
    se.deinit();
    audio.deinit();
    use_test_imports();
  }
  // Occupies all but `left` voices with a long wave.
  void occupy(int left) {
    // Static, so the wave is synthesized once and its bytes stay in place for as long as voices
    // may play it.
    static const build_data::Bytes w = long_wave();
    // With eight slots, occupy(2) starts six waves and uses up ids 1 to 6. A failed ASSERT leaves
    // just this helper, not the test that called it.
    for (int i = 0; i < Audio::SLOTS - left; ++i)
      ASSERT_GT(audio.play_wave_memory(w.data(), w.size(), 0, 0), 0);
  }

  ScopedCwd cwd_;
};

void wait_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

TEST(VolumeAndPan, VolumesConvertToAttenuations) {
  // Inside 0 to 100 the attenuation is (volume - 100) * 100, so 1 gives -9900 and 50 gives -5000.
  // Volumes outside are clamped first: 150 counts as 100 and -20 as 0.
  const struct {
    int32_t volume, attenuation;
  } cases[] = {{0, -10000}, {1, -9900}, {50, -5000}, {99, -100}, {100, 0}, {150, 0}, {-20, -10000}};
  for (const auto& c : cases) {
    EXPECT_EQ(Audio::to_ds_volume(c.volume), c.attenuation) << c.volume;
    // A full left pan is passed along to show that the pan has no effect on the attenuation.
    EXPECT_EQ(SoundPan(c.volume, -10000).attenuation(), c.attenuation);
  }
  EXPECT_EQ(sound_pan.volume, 100);
  EXPECT_EQ(sound_pan.pan, 0);
  EXPECT_EQ(sound_pan.attenuation(), 0);
  EXPECT_EQ(SoundPan(50, -10000).pan, -10000);
}

TEST(VolumeAndPan, VoicesSoundLouderOnTheirPanSide) {
  ASSERT_TRUE(ds::create_device());
  ds::WaveFormat f;
  ds::Voice* v = ds::create_voice(f, 100);
  ASSERT_NE(v, nullptr);
  // Attenuations are hundredths of a decibel, so the gain is 10^(a / 2000): -2000 gives 0.1 and
  // -600 gives 10^-0.3, about 0.501. The bottom of the scale, -10000, is expected as silence, and
  // a positive value is held at 1.
  const struct {
    int32_t attenuation;
    float gain;
  } gains[] = {{0, 1.0f}, {-2000, 0.1f}, {-600, 0.5011872f}, {-10000, 0.0f}, {500, 1.0f}};
  for (const auto& g : gains) {
    ds::set_volume(v, g.attenuation);
    EXPECT_NEAR(ds::gain_of(v), g.gain, 1e-5f) << g.attenuation;
  }
  // The start value must lie below the position of a full left pan. After that each position has
  // to exceed the one before, which fixes the order of the pans but not the shape of the curve
  // between them.
  float last = -2.0f;
  for (int32_t pan : {-10000, -2000, -100, 0, 100, 2000, 10000}) {
    ds::set_pan(v, pan);
    EXPECT_GT(ds::pan_position_of(v), last) << pan;
    last = ds::pan_position_of(v);
  }
  ds::set_pan(v, 0);
  EXPECT_EQ(ds::pan_position_of(v), 0.0f);
  // The voice belongs to the device, so it is released first.
  ds::release(v);
  ds::release_device();
}

TEST(WaveHeaders, TheDataChunkMustStartInTheFirst128Bytes) {
  build_data::WaveSpec s;
  s.samples = build_data::synth_samples("tone", 440, 0, 10, 22050, 50, 1);
  const build_data::Bytes plain = build_data::write_wave(s);
  // The result points at the data chunk's own header, not at the samples: 12 bytes of RIFF header
  // and 24 of format chunk put it at offset 36.
  EXPECT_EQ(find_riff_data(plain.data(), plain.size()), plain.data() + 36);
  // An 8-byte chunk header and 100 bytes of content push the data chunk from offset 36 to 144,
  // beyond the 128 bytes that are searched.
  build_data::ByteWriter list;
  list.raw("LIST");
  list.u32(100);
  list.fill(100, ' ');
  s.extra_chunk = list.bytes;
  const build_data::Bytes listed = build_data::write_wave(s);
  EXPECT_EQ(find_riff_data(listed.data(), listed.size()), nullptr);
  // The size passed in limits the search as well: the first 20 bytes end before offset 36,
  // although the chunk is there in memory.
  EXPECT_EQ(find_riff_data(plain.data(), 20), nullptr);
}

TEST_F(WavePlayerTest, StartsWithoutACdDriveAndKeepsNoLineVolume) {
  EXPECT_EQ(audio.ds_present, 1);
  EXPECT_EQ(audio.cd_open, 0);
  EXPECT_EQ(audio.enabled, 1);
  EXPECT_EQ(saved_cd_line_volume, -1);
  audio.deinit();
  EXPECT_EQ(cd::kept_line_volume(), -1);
  // Opened again so that the fixture's destructor closes a player that is open.
  audio.init();
}

TEST_F(WavePlayerTest, AtMostEightWavesPlayAndIdsCountUp) {
  occupy(0);
  EXPECT_EQ(audio.id_counter, 8);
  EXPECT_EQ(audio.play_wave_index(1, 0, 0), 0);
  // The three-second waves are still sounding, so there is nothing to reap. Stopping them does not
  // empty the slots by itself; the next reap gives back all eight.
  EXPECT_EQ(audio.reap_buffers(), 0);
  audio.stop_all();
  EXPECT_EQ(audio.reap_buffers(), 8);
  // The largest 32-bit id. Counting on would overflow, so the next play starts again at 1,
  // skipping 0, which is the answer for a refused play.
  audio.id_counter = 2147483647;
  EXPECT_EQ(audio.play_wave_index(1, 0, 0), 1);
  EXPECT_EQ(audio.play_wave_index(3, -500, 4000), 2);
}

TEST_F(WavePlayerTest, DurationsComeFromTheByteRateOrTheSampleFormat) {
  // One second of wave is recorded as 1001 ms. Without a byte rate the same figure has to come
  // from the sample format: 22050 samples of 2 bytes make 44100 bytes a second. The first wave is
  // still playing at the second call, so that one lands in slot 1.
  build_data::Bytes w = long_wave(1000);
  ASSERT_GT(audio.play_wave_memory(w.data(), w.size(), 0, 0), 0);
  EXPECT_EQ(audio.slots[0].duration, 1001);
  bytes::put_u32(&w[28], 0);  // no average byte rate
  ASSERT_GT(audio.play_wave_memory(w.data(), w.size(), 0, 0), 0);
  EXPECT_EQ(audio.slots[1].duration, 1001);
}

TEST_F(WavePlayerTest, AWaveLongerThanItsImageIsRefusedByName) {
  build_data::Bytes w = long_wave(100);
  // Offset 40 holds the data chunk's size, 4 bytes after the chunk's start at 36. Raising it by
  // 1000 makes the header promise more samples than the image holds.
  bytes::put_u32(&w[40], bytes::get_u32(&w[40]) + 1000);
  // The captured boxes are shared between tests, so they are emptied before the count is checked.
  captured_boxes().clear();
  EXPECT_EQ(audio.play_wave_memory(w.data(), w.size(), 0, 0, "LONG.WAV in test"), 0);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("LONG.WAV in test"), std::string::npos);
}

TEST(LoudestFourRequests, KeepsTheFourLoudestEarlierOnesWinningTies) {
  LoudestFour f;
  // Each pan is ten times the volume here; later requests get small distinct pans, so that
  // requests of equal volume can be told apart.
  for (int v : {30, 50, 20, 50}) f.insert(v, v * 10);
  EXPECT_EQ(f.loudest(), 1);  // the first of the two 50s
  // Sorted, because a new request may take any place in the array and the test should not depend
  // on which.
  const auto volumes = [&f] {
    std::vector<int32_t> v;
    for (int i = 0; i < f.count; ++i) v.push_back(f.requests[i].volume);
    std::sort(v.begin(), v.end());
    return v;
  };
  const auto has_pan = [&f](int32_t pan) {
    for (int i = 0; i < f.count; ++i)
      if (f.requests[i].pan == pan) return true;
    return false;
  };
  f.insert(40, 1);  // pushes out the 20
  EXPECT_EQ(volumes(), (std::vector<int32_t>{30, 40, 50, 50}));
  f.insert(40, 2);  // pushes out the 30; the earlier 40 stays
  EXPECT_EQ(volumes(), (std::vector<int32_t>{40, 40, 50, 50}));
  EXPECT_TRUE(has_pan(1));
  f.insert(40, 3);  // ties everything it could push out: dropped
  EXPECT_FALSE(has_pan(3));
  f.insert(90, 7);  // louder than all: the quietest goes
  EXPECT_EQ(volumes(), (std::vector<int32_t>{40, 50, 50, 90}));
  EXPECT_EQ(f.requests[f.loudest()].volume, 90);
  f.clear();
  EXPECT_EQ(f.count, 0);
}

TEST_F(WavePlayerTest, EffectsAreFoundInTheMixersBankFirst) {
  se.init();
  ASSERT_EQ(se.own_count, 2);
  ASSERT_EQ(se.bank_count, 3);
  // Ids run on from one bank to the next: 1 and 2 are the mixer's own two waves, 3 is the first
  // wave of the other bank and 5 its third. An unknown name gives 0.
  EXPECT_EQ(se.find("CLICK.WAV"), 1);
  EXPECT_EQ(se.find("OPEN.WAV"), 2);
  EXPECT_EQ(se.find("CLOSE.WAV"), 3);
  EXPECT_EQ(se.find("PAGE.WAV"), 5);
  EXPECT_EQ(se.find("NONE.WAV"), 0);
  EXPECT_GT(se.play_now("CLICK.WAV", sound_pan.volume, sound_pan.pan), 0);
  EXPECT_GT(se.play_now("PAGE.WAV", 50, -10000), 0);
}

TEST_F(WavePlayerTest, QuietRequestsAndASwitchedOffMixerPlayNothing) {
  se.init();
  // Volume 10 is the lowest that is queued; 9 is dropped at once. A request waits in the slot of
  // its id less one, so CLICK.WAV uses slot 0.
  se.request("CLICK.WAV", 9, 0);
  EXPECT_EQ(se.slots[0].count, 0);
  se.request("CLICK.WAV", 10, 0);
  EXPECT_EQ(se.slots[0].count, 1);
  // The effects are switched off after a request has been queued. mix() must still empty the
  // queue, or the old request would sound once effects are switched on again.
  media_imports.sound_settings = [] {
    SoundSettings s;
    s.sound_effects = 0;
    return s;
  };
  EXPECT_EQ(se.play_now("CLICK.WAV", 100, 0), 0);
  se.mix();
  EXPECT_EQ(se.slots[0].count, 0);
  EXPECT_EQ(audio.id_counter, 0);
}

TEST_F(WavePlayerTest, EverythingPlaysWhenTheVoicesSuffice) {
  se.init();
  se.request("CLICK.WAV", 50, 0);
  se.request("CLICK.WAV", 60, 0);
  se.request("PAGE.WAV", 70, 0);
  se.mix();
  EXPECT_EQ(audio.id_counter, 3);
  // played[] is indexed by id less one, so PAGE.WAV with id 5 is counted in played[4].
  EXPECT_EQ(se.played[0], 2);
  EXPECT_EQ(se.played[4], 1);
}

TEST_F(WavePlayerTest, OneEachWhenTheVoicesSufficeForOneEffectEach) {
  se.init();
  occupy(2);
  const int32_t before = audio.id_counter;
  // Three requests meet two free voices, but they name just two effects. Each effect gets one
  // voice, and CLICK.WAV gives up its second play.
  for (int v : {50, 60}) se.request("CLICK.WAV", v, 0);
  se.request("OPEN.WAV", 40, 0);
  se.mix();
  EXPECT_EQ(audio.id_counter - before, 2);
  EXPECT_EQ(se.played[0], 1);
  EXPECT_EQ(se.played[1], 1);
}

TEST_F(WavePlayerTest, WithTooFewVoicesEffectsTakeTurns) {
  se.init();
  occupy(2);
  // Every frame asks for the same three effects at the same volume, so loudness cannot decide and
  // what played in the frame before does.
  const auto frame = [] {
    for (const char* name : {"CLICK.WAV", "OPEN.WAV", "CLOSE.WAV"}) se.request(name, 50, 0);
    se.mix();
  };
  frame();
  EXPECT_EQ(se.played[0], 0);
  EXPECT_EQ(se.played[1], 1);
  EXPECT_EQ(se.played[2], 1);
  // The pause gives the short effects time to end and free their two voices, while the long waves
  // keep the other six busy.
  wait_ms(250);
  frame();
  // What played last frame is passed over.
  EXPECT_EQ(se.played[0], 1);
  EXPECT_EQ(se.played[1], 0);
  EXPECT_EQ(se.played[2], 0);
  wait_ms(250);
  frame();
  // CLICK.WAV had the previous frame, so now the other two are due and take both free voices.
  EXPECT_EQ(se.played[1] + se.played[2], 2);
}

TEST(DirectMusic, HoldsNothingAndStartsComOnce) {
  EXPECT_EQ(music_com.loader, nullptr);
  EXPECT_EQ(music_com.performance, nullptr);
  EXPECT_EQ(direct_music.segment, nullptr);
  EXPECT_GE(com::initialized_count(), 1);
}
