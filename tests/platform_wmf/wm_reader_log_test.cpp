// FFmpeg's own log under the reader: a damaged movie decodes as far as it can without a line on
// standard error, and FFmpeg's last error stays at hand for the program's messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/wmf/av_log.h"
#include "platform/wmf/wm_reader.h"
#include "tests/support/test_support.h"

namespace {

// Standard error goes to a file while one of these lives.
class StderrToFile {
 public:
  explicit StderrToFile(const std::filesystem::path& file) {
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrToFile() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_ = -1;
};

}  // namespace

TEST(WmReaderLog, ADamagedMovieDecodesWithoutLibraryLinesOnStandardError) {
  TempDir dir;
  std::string bytes = read_file(sample_data_dir() / "MOVIE" / "INTRO.WMV");
  ASSERT_GT(bytes.size(), 30000u);
  // The header stays whole; the pictures and the sound after it are damaged here and there.
  for (size_t i = 20000; i + 2000 < bytes.size(); i += 997) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
  write_file(dir / "DAMAGED.WMV", bytes);

  int pictures = 0;
  {
    StderrToFile capture(dir / "stderr.txt");
    wmf::SyncReader reader;
    std::string why;
    ASSERT_TRUE(reader.open((dir / "DAMAGED.WMV").c_str(), &why)) << why;
    ASSERT_TRUE(reader.set_range(0));
    wmf::Sample s;
    while (reader.next_sample(s)) pictures += s.kind == wmf::StreamKind::video ? 1 : 0;
  }
  EXPECT_GT(pictures, 0);
  EXPECT_EQ(read_file(dir / "stderr.txt"), "");
  const std::string logged = wmf::take_library_error();
  EXPECT_EQ(logged.rfind("wmv2: ", 0), 0u) << logged;
  EXPECT_EQ(wmf::take_library_error(), "") << "taken once";
}
