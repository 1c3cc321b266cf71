// The RIFF WAVE reader: what it reads of good waves, and a table of damaged ones.
#include "media/wave_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/byte_io.h"
#include "tools/build_data/wave_writer.h"

namespace {

using build_data::Bytes;
using build_data::WaveSpec;

// Fills in the samples alone; the tests start from the defaults of WaveSpec and change the fields
// they are about.
WaveSpec tone_spec() {
  WaveSpec s;
  s.samples = build_data::synth_samples("tone", 440, 0, 50, 22050, 50, 1);
  return s;
}

}  // namespace

TEST(WaveFile, ReadsFormatSamplesAndLoop) {
  WaveSpec s = tone_spec();
  s.channels = 2;
  s.rate = 11025;
  // The samples are made anew for the changed rate and channel count, so that the header describes
  // them correctly.
  s.samples = build_data::synth_samples("tone", 440, 0, 100, 11025, 50, 2);
  s.loop = true;
  const Bytes image = build_data::write_wave(s);
  WaveData w;
  // `read_wave` answers null for a good wave and otherwise the reason as text.
  ASSERT_EQ(read_wave(image.data(), image.size(), w), nullptr);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.rate, 11025u);
  EXPECT_EQ(w.bits, 16);
  EXPECT_EQ(w.size, s.samples.size());
  EXPECT_EQ(std::memcmp(w.samples, s.samples.data(), w.size), 0);
  EXPECT_EQ(w.loop, 1);
}

TEST(WaveFile, WithoutFormatChunkReadsSixteenBitMonoAt22050) {
  WaveSpec s = tone_spec();
  // Leaving the chunk out is not damage: the format falls back to the values checked below,
  // whereas a chunk that is present but too short is refused.
  s.format_chunk = false;
  const Bytes image = build_data::write_wave(s);
  WaveData w;
  ASSERT_EQ(read_wave(image.data(), image.size(), w), nullptr);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  EXPECT_EQ(w.rate, 22050u);
  EXPECT_EQ(w.loop, 0);
}

TEST(WaveFile, SkipsOtherChunksBeforeTheData) {
  WaveSpec s = tone_spec();
  build_data::ByteWriter list;
  list.raw("LIST");
  // The size counts the 301 bytes but not the pad, so the reader must step over 302. Stepping 301
  // would start the next chunk header on the pad byte.
  list.u32(301);
  list.fill(301, 'x');
  list.u8(0);  // pad byte of the odd-sized chunk
  s.extra_chunk = list.bytes;
  const Bytes image = build_data::write_wave(s);
  WaveData w;
  ASSERT_EQ(read_wave(image.data(), image.size(), w), nullptr);
  EXPECT_EQ(w.size, s.samples.size());
}

TEST(WaveFile, DamagedWavesAreRefusedWithTheReason) {
  const Bytes good = build_data::write_wave(tone_spec());
  // Offsets in the image the writer makes: fmt chunk at 12, data chunk header at 36.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* why;
  };
  // Each damage has to get past the checks that come before the one it aims at. Where the data is
  // cut off, the RIFF size at offset 4 is therefore set to the new length less 8, or the RIFF size
  // would be blamed first. Half a sample is one byte less in data whose samples take two.
  const Case cases[] = {
      {"cut to a few bytes", [](Bytes& b) { b.resize(10); }, "the file is too short for a RIFF header"},
      {"not RIFF", [](Bytes& b) { b[0] = 'X'; }, "it is not a RIFF WAVE file"},
      {"RIFF size past the end", [](Bytes& b) { bytes::put_u32(&b[4], bytes::get_u32(&b[4]) + 2); },
       "the RIFF size does not fit the file"},
      {"data chunk longer than the file",
       [](Bytes& b) { bytes::put_u32(&b[40], bytes::get_u32(&b[40]) + 100); },
       "a chunk runs past the end of the file"},
      {"data cut off",
       [](Bytes& b) { b.resize(b.size() - 10), bytes::put_u32(&b[4], uint32_t(b.size() - 8)); },
       "a chunk runs past the end of the file"},
      {"fmt chunk too short", [](Bytes& b) { bytes::put_u32(&b[16], 8); }, "the \"fmt \" chunk is too short"},
      {"not PCM", [](Bytes& b) { bytes::put_u16(&b[20], 2); }, "its samples are not PCM"},
      {"three channels", [](Bytes& b) { bytes::put_u16(&b[22], 3); }, "it has neither one nor two channels"},
      {"24-bit samples", [](Bytes& b) { bytes::put_u16(&b[34], 24); },
       "its samples have neither 8 nor 16 bits"},
      {"rate 0", [](Bytes& b) { bytes::put_u32(&b[24], 0); }, "its sample rate is out of range"},
      {"no data chunk", [](Bytes& b) { std::memcpy(&b[36], "junk", 4); }, "it has no \"data\" chunk"},
      {"half a sample", [](Bytes& b) { bytes::put_u32(&b[40], bytes::get_u32(&b[40]) - 1); },
       "its \"data\" chunk does not hold whole samples"},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.damage(b);
    WaveData w;
    const char* why = read_wave(b.data(), b.size(), w);
    // A null answer becomes `(accepted)`, so a damaged wave that gets through is named as such in
    // the failure.
    EXPECT_STREQ(why ? why : "(accepted)", c.why) << c.what;
  }
}

TEST(WaveFile, LoopsOutsideTheSamplesAreRefused) {
  WaveSpec s = tone_spec();
  s.loop = true;
  Bytes b = build_data::write_wave(s);
  // With one loop the chunk takes the last 68 bytes: 8 of header, 36 fixed and 24 for the loop.
  // The next line confirms the position, on which the offsets below depend.
  const size_t smpl = b.size() - 68;
  ASSERT_EQ(std::string(b.begin() + smpl, b.begin() + smpl + 4), "smpl");
  Bytes end_past = b;
  // Behind the header and the fixed part lies the first loop, with its end position 12 bytes in.
  bytes::put_u32(&end_past[smpl + 8 + 36 + 12], 100000);
  WaveData w;
  EXPECT_STREQ(read_wave(end_past.data(), end_past.size(), w), "its loop lies outside the samples");
  Bytes too_many = b;
  // The loop count, 28 bytes into the chunk's data, now says 5, which would need 36 + 5 * 24 = 156
  // bytes where there are 60.
  bytes::put_u32(&too_many[smpl + 8 + 28], 5);
  EXPECT_STREQ(read_wave(too_many.data(), too_many.size(), w),
               "the \"smpl\" chunk lists more loops than it holds");
}
