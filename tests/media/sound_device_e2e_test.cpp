// The program headless with no sound device it can open: its question gives the reason the sound
// library gave, and nothing of the library's own log (nor of ALSA under it) reaches standard error.
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"
#include "tests/support/x_display.h"

namespace {

namespace fs = std::filesystem;

std::string q(const fs::path& p) {
  return "'" + p.string() + "'";
}

}  // namespace

TEST(NoSoundDevice, TheQuestionGivesTheLibrarysReasonAndNothingElseIsPrinted) {
  TempDir dir;
  fs::copy(sample_data_dir(), dir.path(), fs::copy_options::recursive);
  const fs::path missing = dir / "missing" / "out.wav";
  write_file(dir / "alsoft.conf", "[wave]\nfile = " + missing.string() + "\n");
  const struct {
    const char* driver;
    std::string environment;
    std::string reason;
    bool may_open;  // a machine may have this device
  } cases[] = {
      {"wave", "ALSOFT_DRIVERS=wave ALSOFT_CONF=" + q(dir / "alsoft.conf"),
       "Could not open file '" + missing.string() + "': No such file or directory", false},
      {"oss", "ALSOFT_DRIVERS=oss", "Could not open /dev/dsp: No such file or directory",
       fs::exists("/dev/dsp")},
      {"alsa", "ALSOFT_DRIVERS=alsa", "Could not open playback device 'default': No such file or directory",
       fs::exists("/dev/snd")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    const CommandResult r =
        run_command("cd " + q(dir.path()) + " && env -u ALSOFT_LOGLEVEL -u ALSOFT_LOGFILE " + c.environment +
                    " " + q(bin_dir() / "tessarine") + " --frames 5");
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    if (c.may_open && WEXITSTATUS(r.status) == 0) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    // Headless, the question is answered no: the run ends with the no-sound code.
    EXPECT_EQ(static_cast<int8_t>(WEXITSTATUS(r.status)), -3);
    EXPECT_EQ(r.err, "[Tessarine] No sound device could be opened (" + c.reason +
                         ").\nThe game can run without sound. Go on without sound?\n"
                         "No display to ask on (the video driver is \"offscreen\"): answered No.\n");
  }
}
