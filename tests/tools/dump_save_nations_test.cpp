// tess_dump save-nations: the nations of a saved game printed as the game reads them back, against
// the golden text beside this test (TESS_UPDATE_REFERENCES=1 writes it anew); a file without a
// readable nations section is refused with status 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/byte_io.h"
#include "game/game_file.h"
#include "tests/support/test_support.h"
#include "tests/tools/run_tool.h"

namespace {

namespace fs = std::filesystem;

std::string dump_command(const fs::path& dir, const std::string& file) {
  return "'" + (bin_dir() / "tess_dump").string() + "' -C '" + dir.string() + "' save-nations '" + file + "'";
}

// The small saved game of the saved-game tests with the hand-laid nations section of the nations'
// tests in place of its empty one.
std::string save_with_nations() {
  const std::string save = read_file(source_dir() / "tests/flow/fixtures/small_save.SAV");
  const std::string nations = read_file(source_dir() / "fuzz/corpus/nations_section/nations.bin");
  std::vector<size_t> starts;
  for (size_t i = GameFile::HEADER_SIZE; i + 6 <= save.size(); ++i)
    if (bytes::get_u16(reinterpret_cast<const uint8_t*>(&save[i])) == 4 &&
        bytes::get_u32(reinterpret_cast<const uint8_t*>(&save[i + 2])) == GameFile::MARKER)
      starts.push_back(i);
  EXPECT_GE(starts.size(), 8u);
  if (starts.size() < 8) return save;
  // Section 7 lies between the seventh marker and the eighth.
  return save.substr(0, starts[6] + 6) + nations + save.substr(starts[7]);
}

TEST(DumpSaveNationsTest, PrintsTheNationsOfASavedGame) {
  TempDir dir;
  write_file(dir / "nations.SAV", save_with_nations());
  int code = -1;
  const std::string out = run(dump_command(dir.path(), "nations.SAV"), code);
  EXPECT_EQ(code, 0) << out;
  const auto golden = source_dir() / "tests/tools/fixtures/save_nations.txt";
  if (std::getenv("TESS_UPDATE_REFERENCES")) {
    write_file(golden, out);
    return;
  }
  EXPECT_EQ(out, read_file(golden));
}

TEST(DumpSaveNationsTest, RefusesAFileWithoutReadableNations) {
  TempDir dir;
  std::string damaged = save_with_nations();
  write_file(dir / "short.SAV", damaged.substr(0, GameFile::HEADER_SIZE + 40));
  int code = -1;
  EXPECT_EQ(run(dump_command(dir.path(), "short.SAV"), code),
            "tess_dump: short.SAV holds no nations section\n");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(run(dump_command(dir.path(), "missing.SAV"), code), "tess_dump: cannot open missing.SAV\n");
  EXPECT_EQ(code, 1);
}

}  // namespace
