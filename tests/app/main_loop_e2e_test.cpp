// The program runs headless in a copy of the sample data: the loading steps, the intro, then the
// main menu, then a close request ends it with status 0 and a 2821-byte "CONFIG.DAT" that the next start
// reads back.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

struct ProgramExit {
  int status = -1;
  std::string output;
};

ProgramExit run_program(const std::filesystem::path& folder, int frames) {
  const std::string command = "cd \"" + folder.string() +
                              "\" && TESS_TRACE_STATES=1 TESS_CLOSE_AFTER_FRAMES=" + std::to_string(frames) +
                              " \"" + (bin_dir() / "tessarine").string() + "\"";
  ProgramExit run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  run.status = pclose(pipe);
  return run;
}

TEST(MainLoop, IntroToMainMenuThenCloseWritesTheOptions) {
  TempDir dir;
  std::filesystem::copy(sample_data_dir(), dir.path(), std::filesystem::copy_options::recursive);
  const std::filesystem::path options = dir / "CONFIG.DAT";
  ASSERT_FALSE(std::filesystem::exists(options));

  // The intro shows its still picture for four seconds and plays the three-second intro movie.
  const ProgramExit first = run_program(dir.path(), 600);
  ASSERT_TRUE(WIFEXITED(first.status)) << first.status;
  EXPECT_EQ(WEXITSTATUS(first.status), 0);
  EXPECT_NE(first.output.find("state 14\nstate 1\nstate 3\n"), std::string::npos) << first.output;
  // Every table and screen loads before the intro, with its progress text.
  const size_t settings = first.output.find("Loading game_play_res\n");
  const size_t items = first.output.find("Updating item_res\n");
  const size_t keys = first.output.find("Loading remap_key_system\n");
  const size_t intro = first.output.find("state 14\n");
  EXPECT_LT(settings, items);
  EXPECT_LT(items, keys);
  EXPECT_LT(keys, intro);
  EXPECT_NE(first.output.find("state 0\n"), std::string::npos) << first.output;
  ASSERT_TRUE(std::filesystem::exists(options));
  EXPECT_EQ(std::filesystem::file_size(options), 2821u);

  // A value changed in the file survives the next run: it was read back and written again.
  std::string bytes = read_file(options);
  bytes[58] = 55;  // music_volume
  bytes[59] = 0;
  bytes[20] = 1;  // transient_a, cleared by the load
  write_file(options, bytes);
  const ProgramExit second = run_program(dir.path(), 5);
  ASSERT_TRUE(WIFEXITED(second.status)) << second.status;
  EXPECT_EQ(WEXITSTATUS(second.status), 0);
  const std::string after = read_file(options);
  ASSERT_EQ(after.size(), 2821u);
  EXPECT_EQ(after[58], 55);
  EXPECT_EQ(after[20], 0);
}

}  // namespace
