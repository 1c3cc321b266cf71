// The program opens its window headless, runs frames and ends with status 0.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

TEST(Program, RunsFramesAndExitsCleanly) {
  TempDir dir;  // the run writes its options record where it runs
  std::filesystem::copy(sample_data_dir(), dir.path(), std::filesystem::copy_options::recursive);
  ScopedCwd cwd(dir.path());
  const std::string command = "\"" + (bin_dir() / "tessarine").string() + "\" --frames 5";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
