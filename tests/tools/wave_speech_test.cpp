// The narration lines of the wave packs: a line is spoken into a 16-bit mono wave (or, without
// espeak-ng, a tone as long as the line would take), and a line without words is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/reslx.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "tools/build_data/builder.h"
#include "tools/build_data/steps.h"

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
  // At least half a second of sound: spoken, or the stand-in tone of 70 ms a character.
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

}  // namespace
