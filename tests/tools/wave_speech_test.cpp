// The narration lines of the wave packs: a line is spoken into a 16-bit mono wave (or, without
// espeak-ng, a murmur as long as the line would take), and a line without words is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/reslx.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "tools/build_data/builder.h"
#include "tools/build_data/steps.h"
#include "tools/build_data/wave_writer.h"

namespace {

void run_waves(build_data::Builder& b) {
  for (const auto& step : build_data::build_steps())
    if (!std::strcmp(step.name, "step_waves")) return step.run(b);
  FAIL() << "no wave step";
}

uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST(WaveSpeech, ALineIsSpokenIntoAMonoWave) {
  TempDir dir;
  std::filesystem::create_directories(dir / "src" / "sounds");
  write_file(dir / "src" / "sounds" / "NARR.txt",
             "# narration\r\nHELLO.WAV speech 80 The valley is quiet tonight.\r\n");
  {
    build_data::Builder b(dir / "src", dir / "out", {});
    ASSERT_NO_FATAL_FAILURE(run_waves(b));
  }
  ScopedCwd out(dir / "out");
  os::Path::forget_listings();
  Reslx pack("RESOURCE\\NARR.RES", 0, 0);
  const uint32_t size = pack.size_by_name("HELLO.WAV");
  const uint8_t* wave = pack.load_by_name("HELLO.WAV");
  ASSERT_NE(wave, nullptr);
  ASSERT_GT(size, 44u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wave), 4), "RIFF");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wave) + 12, 4), "fmt ");
  EXPECT_EQ(wave[22], 1) << "mono";
  EXPECT_EQ(wave[34], 16) << "16-bit";
  const uint32_t rate = u32(wave + 24);
  // At least half a second of sound: spoken, or the stand-in murmur of 70 ms a character.
  EXPECT_GT(u32(wave + 40), rate);
  os::Path::forget_listings();
}

TEST(WaveSpeech, ALineWithoutWordsIsRefused) {
  TempDir dir;
  std::filesystem::create_directories(dir / "src" / "sounds");
  write_file(dir / "src" / "sounds" / "NARR.txt", "HELLO.WAV speech 80\r\n");
  build_data::Builder b(dir / "src", dir / "out", {});
  EXPECT_THROW(run_waves(b), build_data::BuildError);
}

// The samples of a 16-bit mono block.
std::vector<int> samples_of(const build_data::Bytes& b) {
  std::vector<int> out;
  for (size_t i = 0; i + 1 < b.size(); i += 2) out.push_back(int16_t(uint16_t(b[i] | b[i + 1] << 8)));
  return out;
}

double rms(const std::vector<int>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// Without espeak-ng a line is a murmur: as long as the line takes to say, loud on its vowels and
// quiet between its words, with the ragged crossings of noise rather than a tone's even ones.
TEST(WaveSpeech, TheStandInIsAMurmurOfTheLinesLength) {
  struct Case {
    const char* words;
    uint32_t rate;
  };
  const Case cases[] = {
      {"The valley is quiet tonight.", 22050}, {"Halt! Who rides up?", 22050}, {"Aye", 11025}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string words = c.words;
    const std::vector<int> s = samples_of(build_data::murmur_samples(words, c.rate, 90));
    ASSERT_EQ(s.size(), size_t(c.rate) * words.size() * build_data::SPOKEN_MS_PER_CHAR / 1000)
        << "70 ms a character";
    const size_t slot = s.size() / words.size();
    EXPECT_EQ(samples_of(build_data::murmur_samples(words, c.rate, 90)), s)
        << "the same words, the same murmur";
    // Each vowel's slot is heard; each space's is all but silent.
    double vowel = 1e9, space = 0;
    for (size_t i = 0; i < words.size(); ++i) {
      const double level = rms(s, i * slot, (i + 1) * slot);
      if (std::strchr("aeiouyAEIOUY", words[i])) vowel = std::min(vowel, level);
      if (words[i] == ' ') space = std::max(space, level);
    }
    EXPECT_GT(vowel, 1000.0);
    EXPECT_LT(space, vowel / 50);
    // Zero crossings in 10 ms windows of the loud slots vary as noise's do; a tone's would not.
    const size_t window = c.rate / 100;
    int fewest = 1 << 30, most = 0;
    for (size_t at = 0; at + window <= s.size(); at += window) {
      if (rms(s, at, at + window) < 1000.0) continue;
      int crossings = 0;
      for (size_t i = at + 1; i < at + window; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
      fewest = std::min(fewest, crossings);
      most = std::max(most, crossings);
    }
    ASSERT_GT(most, 0) << "no loud window";
    EXPECT_GE(most - fewest, 4);
  }
  EXPECT_NE(samples_of(build_data::murmur_samples("Open the gate", 22050, 90)),
            samples_of(build_data::murmur_samples("Shut the gate", 22050, 90)));
}

}  // namespace
