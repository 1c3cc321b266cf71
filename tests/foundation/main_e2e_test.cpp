// The program opens its window headless, runs frames and ends with status 0.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_support.h"

namespace {

TEST(Program, RunsFramesAndExitsCleanly) {
  ScopedCwd cwd(sample_data_dir());
  const std::string command = "\"" + (bin_dir() / "tessarine").string() + "\" --frames 5";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
