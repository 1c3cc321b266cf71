// A dialog box's voice as the speakers get it: OpenAL Soft's wave driver writes the mixed output to
// a file. The voice of the sample's first line starts once the box shows in a cut scene, falls
// silent while the voices are paused and goes on when they resume.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "control/cut_scene_interface.h"
#include "foundation/byte_io.h"
#include "foundation/game_set.h"
#include "media/media_imports.h"
#include "media/sound_3d.h"
#include "media/sound_man.h"
#include "platform/os/os_path.h"
#include "script/dialog_box_manager.h"
#include "script/dialog_voice_list.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

// Has to equal the frequency written to alsoft.conf below, because loudness() turns seconds into
// frame indexes with it: 0.1 s is 2205 frames.
constexpr int RATE = 22050;

// The constructor points OpenAL Soft at a file in the temporary directory and opens the sound. The
// test then lets real time pass while the mixer writes, calls finish() to close the file and load
// its samples, and measures stretches of them with loudness().
class DialogVoiceSpeakerTest : public ::testing::Test {
 protected:
  DialogVoiceSpeakerTest() : cwd_(sample_data_dir()) {
    out_ = dir_ / "out.wav";
    write_file(dir_ / "alsoft.conf",
               "[general]\nchannels = stereo\nfrequency = 22050\nperiod_size = 512\nsample-type = "
               "int16\ndither = false\n[wave]\nfile = " +
                   out_.string() + "\n");
    // Both variables have to be set before sound_3d.init(), since OpenAL Soft takes its settings
    // from the environment when it starts up.
    setenv("ALSOFT_CONF", (dir_ / "alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    os::Path::forget_listings();
    use_test_imports();
    media_imports.dialog_voice = [](int32_t id) -> SoundInfo* { return dialog_voice_list[id]; };
    sound_3d.init();
    sound_man.init();
    dialog_box_manager.init();
  }
  ~DialogVoiceSpeakerTest() override {
    // Closes the sound before the voice list is emptied, because the dialog_voice hook hands out
    // entries of that list.
    finish();
    dialog_box_manager.deinit();
    dialog_voice_list.deinit();
    unit_array.clear();
    unit_res.deinit();
    cut_scene_interface.active = 0;
    cut_scene_interface.state = CutSceneInterface::NONE;
    cut_scene_interface.fade = 0;
    use_test_imports();
  }
  // Closes the device first so that the wave file is complete, then walks its chunks to the
  // samples. The test and the destructor both call it; the second call finds the sound closed and
  // returns, keeping the samples already read.
  void finish() {
    if (!sound_3d.is_open()) return;
    dialog_box_manager.del_all();
    sound_man.deinit();
    sound_3d.deinit();
    const std::string bytes = read_file(out_);
    bytes::Reader r(bytes.data(), bytes.size());
    ASSERT_EQ(r.fixed_string(4), "RIFF");
    // Passes over the RIFF size and the form name, four bytes each, to the first chunk.
    r.skip(8);
    while (r.left() >= 8) {
      const std::string tag = r.fixed_string(4);
      const uint32_t length = r.u32();
      const size_t body = r.pos();
      if (tag == "data") {
        // The length in the header is cut to the bytes really there, then halved because a sample
        // takes two bytes.
        const size_t n = std::min<size_t>(length, r.left()) / 2;
        samples_.resize(n);
        for (size_t i = 0; i < n; ++i) samples_[i] = r.i16();
        break;
      }
      r.seek(body + length);
    }
  }
  // Root mean square over the frames between two times in seconds. The channels' squares are
  // added, not averaged, so a steady 100 on both sides gives about 141. A stretch past the end of
  // the recording has no frames and answers 0.
  double loudness(double from, double to) const {
    double sum = 0;
    size_t n = 0;
    for (size_t f = size_t(from * RATE); f < size_t(to * RATE) && f * 2 + 1 < samples_.size(); ++f, ++n) {
      const double l = samples_[f * 2], r = samples_[f * 2 + 1];
      sum += l * l + r * r;
    }
    return n ? std::sqrt(sum / double(n)) : 0.0;
  }
  static void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  TempDir dir_;
  ScopedCwd cwd_;
  std::filesystem::path out_;
  std::vector<int16_t> samples_;
};

TEST_F(DialogVoiceSpeakerTest, TheVoiceIsHeardOnceInTheCutSceneSilentWhilePausedAndResumedAfter) {
  ASSERT_TRUE(sound_3d.is_open());
  ASSERT_EQ(dialog_voice_list.load("s01_p1"), 5);
  const int32_t voice = dialog_voice_list.find("s01_p1", 1);
  ASSERT_NE(voice, 0);
  UnitType type;
  std::snprintf(type.name, sizeof type.name, "BRUL_DE_KOVS");
  const int32_t brul = unit_array.add(int16_t(unit_res.add(std::move(type))));
  const int n =
      dialog_box_manager.add(brul, "The keep's captain waits.", voice, 5, nullptr, 0, -1, -1, -1, -1);
  // Outside a cut scene nothing is heard.
  for (int i = 0; i < 5; ++i) dialog_box_manager.animate();
  EXPECT_FALSE(sound_man.is_sound_id_playing(voice));
  cut_scene_interface.active = 1;
  cut_scene_interface.state = CutSceneInterface::RUNNING;
  cut_scene_interface.fade = 255.0f;
  for (int i = 0; i < 5; ++i) dialog_box_manager.animate();
  EXPECT_TRUE(sound_man.is_sound_id_playing(voice));
  // animate() has run five times in the cut scene by now, so a voice started anew at each call
  // would hold several channels.
  int channels = 0;
  for (const SoundChannel& c : sound_man.channels) channels += c.source && c.sound_id() == voice ? 1 : 0;
  EXPECT_EQ(channels, 1) << "started once";
  EXPECT_EQ(dialog_box_manager.get_box(n)->voice_started, 1);
  // The sleeps shape the recording: 0.6 s of voice, 1 s of pause, 0.6 s of voice. A 1 s pause
  // holds at least nine whole 0.1 s windows wherever they fall, well above the five asked for
  // below.
  wait_ms(600);
  dialog_box_manager.pause_voices(0);
  wait_ms(1000);
  dialog_box_manager.pause_voices(1);
  wait_ms(600);
  finish();
  double onset = 0;
  while (onset < 2.0 && loudness(onset, onset + 0.1) < 200.0) onset += 0.05;
  const double speaking = loudness(onset, onset + 0.4);
  ASSERT_GT(speaking, 200.0) << "the voice is not heard";
  int longest = 0, run = 0;
  bool again = false;
  for (double t = onset + 0.1; t < onset + 2.5; t += 0.1) {
    // Silence is judged against the voice's own level, at two percent of it.
    const bool silent = loudness(t, t + 0.1) < speaking * 0.02;
    run = silent ? run + 1 : 0;
    longest = std::max(longest, run);
    // Sound counts as resumed after a run of five silent windows, so short gaps between words do
    // not pass for the pause.
    if (longest >= 5 && !silent) again = true;
  }
  EXPECT_GE(longest, 5) << "no silence while paused";
  EXPECT_TRUE(again) << "not heard again after resuming";
}

}  // namespace
