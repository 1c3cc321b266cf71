// The program as a user starts it: what it prints, how it ends when it cannot start, when the
// options cannot be kept, when a termination signal comes during start-up and when its window is
// destroyed from outside.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/support/x_display.h"

namespace {

namespace fs = std::filesystem;

std::string q(const fs::path& p) {
  std::string quoted = "'";
  quoted += p.string();
  quoted += "'";
  return quoted;
}

// Counts the occurrences of a text.
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() { fs::copy(sample_data_dir(), dir.path(), fs::copy_options::recursive); }
  // Runs the program in the data copy with extra environment settings.
  CommandResult run(const std::string& environment, const std::string& arguments = "--frames 5") {
    return run_command("cd " + q(dir.path()) + " && env " + environment + " " + q(bin_dir() / "tessarine") +
                       " " + arguments);
  }
  TempDir dir;
};

// Without a display, the drivers that cannot be reached stay silent: a run prints nothing.
TEST_F(ProgramTest, HeadlessRunPrintsNothing) {
  const CommandResult r = run("-u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR");
  ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(fs::file_size(dir / "CONFIG.DAT"), 2821u);
}

// The usage is asked for or follows an argument the program does not understand; nothing starts and
// no options are written.
TEST_F(ProgramTest, HelpAndUnknownArguments) {
  const struct {
    const char* arguments;
    int status;
    bool usage_on_stdout;
  } cases[] = {
      {"--help", 0, true},         {"-h", 0, true},
      {"--full-screen", 2, false}, {"--frames", 2, false},
      {"--frames many", 2, false}, {"--frames 5 extra", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandResult r = run("SDL_VIDEODRIVER=offscreen", c.arguments);
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), c.status) << r.err;
    const std::string& usage = c.usage_on_stdout ? r.out : r.err;
    EXPECT_NE(usage.find("Usage: tessarine [--frames N] [--test-world] [--help]"), std::string::npos)
        << usage;
    EXPECT_NE(usage.find("data folder"), std::string::npos);
    if (!c.usage_on_stdout) {
      EXPECT_NE(r.err.find("unknown or incomplete argument"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "CONFIG.DAT"));
  }
}

// A program folder without any vector-math library: the two texts, the folder that was searched,
// and a failure status.
TEST_F(ProgramTest, MissingVectorLibraryEndsWithFailure) {
  TempDir program;
  fs::copy_file(bin_dir() / "tessarine", program / "tessarine");
  const CommandResult r =
      run_command("cd " + q(dir.path()) + " && " + q(program / "tessarine") + " --frames 5");
  ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
  EXPECT_NE(WEXITSTATUS(r.status), 0);
  const std::string folder = fs::canonical(program.path()).string() + "/";
  EXPECT_EQ(r.err, "V3d_87 not loaded (vector-math library searched in " + folder +
                       ")\n"
                       "V3d_87 invalid (vector-math library searched in " +
                       folder + ")\n");
  EXPECT_FALSE(fs::exists(dir / "CONFIG.DAT")) << "the program never started";
}

// Started outside any data folder (an empty folder): the folder is named, the status is the failed
// start's, and no options are written there.
TEST_F(ProgramTest, MissingDataFolderEndsWithStartupFailure) {
  TempDir empty;
  const CommandResult r = run_command("cd " + q(empty.path()) + " && env SDL_VIDEODRIVER=offscreen " +
                                      q(bin_dir() / "tessarine") + " --frames 5");
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status) << "\n" << r.err;
  EXPECT_EQ(WEXITSTATUS(r.status), 1) << r.err;
  const std::string folder = fs::canonical(empty.path()).string();
  EXPECT_EQ(r.err, "tessarine: " + folder +
                       " is not a data folder (it has no RESOURCE folder); run the program inside its data "
                       "folder\n");
  EXPECT_TRUE(fs::is_empty(empty.path()));
}

// "CONFIG.DAT" cannot be replaced: the run ends normally, says why the options were not kept, and
// the old file stays.
TEST_F(ProgramTest, UnwritableOptionsAreReportedAndTheOldFileStays) {
  const std::string old_options(2821, '\0');
  write_file(dir / "CONFIG.DAT", old_options);
  fs::create_directory(dir / "CONFIG.DAT.tmp");
  const CommandResult r = run("");
  ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
  EXPECT_EQ(r.err, "Cannot write CONFIG.DAT (Is a directory): the options were not saved\n");
  EXPECT_EQ(read_file(dir / "CONFIG.DAT"), old_options);
}

// A termination signal that arrives at the very start (here: already waiting when the program
// starts) ends the run as closing the window does: no frame runs, the options are written.
TEST_F(ProgramTest, TerminationSignalAtStartEndsLikeAClose) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    fs::remove(dir / "CONFIG.DAT");
    const fs::path out = dir / "out.txt";
    const std::string program = (bin_dir() / "tessarine").string();
    setenv("TESS_TRACE_STATES", "1", 1);
    const pid_t child = fork();
    if (child == 0) {
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      close(fd);
      if (chdir(dir.path().c_str()) != 0) _exit(120);
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, sig);
      sigprocmask(SIG_BLOCK, &set, nullptr);
      raise(sig);  // waits, blocked, through the exec
      execl(program.c_str(), program.c_str(), "--frames", "200", static_cast<char*>(nullptr));
      _exit(121);
    }
    unsetenv("TESS_TRACE_STATES");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The loading steps print before the loop; no state switch follows the start.
    std::string lines = read_file(out);
    const size_t last = lines.rfind("Loading ");
    if (last != std::string::npos) lines = lines.substr(lines.find('\n', last) + 1);
    EXPECT_EQ(lines, "state 0\n") << "no frame ran, the close ran";
    EXPECT_EQ(fs::file_size(dir / "CONFIG.DAT"), 2821u);
  }
}

// A fatal error while the engine and its device are up (here a table that the game's loading cannot
// open): the box shows its text (on standard error without a display), the display hooks of the
// entry run around it, and the process ends with code -2.
TEST_F(ProgramTest, FatalErrorWithTheDeviceUpEndsWithCodeMinusTwo) {
  fs::remove(dir / "RESOURCE" / "GAMEPLAY.RES");
  const CommandResult r = run("");
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status) << "\n" << r.err;
  EXPECT_EQ(WEXITSTATUS(r.status), 254) << r.err;
  EXPECT_EQ(r.err, "Error opening file RESOURCE\\GAMEPLAY.RES.\n");
  EXPECT_NE(r.out.find("Loading game_play_res"), std::string::npos) << "the engine had started: " << r.out;
}

// A damaged unit type ends the start with the message naming the pack's entry and a fatal error's
// status, once the tables before it have loaded.
TEST_F(ProgramTest, ADamagedUnitTypeEndsTheStartNamingTheEntry) {
  std::string pack = read_file(dir / "UNIT" / "unit.res");
  const size_t at = pack.find("Variants: 0", pack.find("Name: HORSE"));
  ASSERT_NE(at, std::string::npos);
  pack[at + 10] = '5';
  write_file(dir / "UNIT" / "unit.res", pack);
  const CommandResult r = run("");
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status) << "\n" << r.err;
  EXPECT_EQ(WEXITSTATUS(r.status), 254) << r.err;
  EXPECT_EQ(r.err,
            "Error reading UNIT\\unit.res, entry HORSE: item 9 (variant count) is 5; it must be 0, 1 or 2\n");
  EXPECT_NE(r.out.find("Loading upgrade_res"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Updating item_res"), std::string::npos) << r.out;
}

// A damaged unit pack under an X server that has only its built-in fonts (SDL's own box finds none
// of its font there): the fatal error's text still comes in a box on the display, which Return
// closes, and the program then ends with the fatal status.
TEST_F(ProgramTest, ADamagedUnitPackShowsItsBoxOnABareXServer) {
  XDisplay display(1280, 1024, false);
  if (!display.missing().empty()) GTEST_SKIP() << display.missing();
  const std::string pack = read_file(dir / "UNIT" / "unit.res");
  write_file(dir / "UNIT" / "unit.res", pack.substr(0, 100));
  BackgroundCommand program("cd " + q(dir.path()) + " && DISPLAY=" + display.name() +
                            " SDL_VIDEODRIVER=x11 ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" exec " +
                            q(bin_dir() / "tessarine") + " --frames 100000");
  // The box: a window of the program's title that is not the program's own window.
  std::string box;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (box.empty() && std::chrono::steady_clock::now() < deadline &&
         !program.wait(std::chrono::milliseconds(0))) {
    for (const XDisplay::Window& w : display.windows())
      if (w.name == "Tessarine" && w.window_class.find("tessarine") == std::string::npos) box = w.id;
    if (box.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_FALSE(box.empty()) << "no box came\n"
                            << (program.wait(std::chrono::milliseconds(0)) ? program.result().err : "");
  const XDisplay::Geometry g = display.geometry(box);
  EXPECT_GT(g.width, 100) << "the box holds the text";
  EXPECT_FALSE(program.wait(std::chrono::seconds(1))) << "the program waits for the box";
  // Pressed again until it takes: a box just made may not take keys yet.
  bool ended = false;
  for (int tries = 0; tries < 120 && !ended; ++tries) {
    display.xdotool("key --window " + box + " Return");
    ended = program.wait(std::chrono::milliseconds(500));
  }
  ASSERT_TRUE(ended) << "Return closes the box and the program ends";
  const CommandResult r = program.result();
  ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
  EXPECT_EQ(WEXITSTATUS(r.status), 254) << r.err;
  EXPECT_EQ(count_of(r.err, "UNIT\\unit.res"), 1u) << r.err;
  EXPECT_EQ(r.err.find("No box could be shown"), std::string::npos) << r.err;
}

// Another program destroys the window: the run ends as after a close, with status 0 and the
// options written, instead of an X error.
TEST_F(ProgramTest, WindowDestroyedFromOutsideEndsLikeAClose) {
  XDisplay display;
  if (!display.missing().empty()) GTEST_SKIP() << display.missing();
  const fs::path err = dir / "err.txt";
  // Under X11 the GL driver is unloaded when the display closes; the leak checker cannot match its
  // blocks to the suppressed driver afterwards.
  const std::string command =
      "cd " + q(dir.path()) + " && DISPLAY=" + display.name() +
      " SDL_VIDEODRIVER=x11 TESS_TRACE_STATES=1 ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
      "timeout 300 " +
      q(bin_dir() / "tessarine") + " --frames 100000 2>" + q(err);
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char line[256];
  bool destroyed = false;
  while (std::fgets(line, sizeof line, pipe)) {
    output += line;
    if (destroyed || output.find("state 3\n") == std::string::npos) continue;
    // The main menu runs: destroy the program's window.
    for (const XDisplay::Window& w : display.windows()) {
      if (w.window_class.find("tessarine") != std::string::npos)
        destroyed = display.xdotool("windowclose " + w.id);
    }
    ASSERT_TRUE(destroyed) << "no window of the program found";
  }
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(err);
  EXPECT_EQ(count_of(output, "state 0\n"), 1u) << output;
  EXPECT_EQ(read_file(err).find("X Error"), std::string::npos) << read_file(err);
  ASSERT_TRUE(fs::exists(dir / "CONFIG.DAT"));
  EXPECT_EQ(fs::file_size(dir / "CONFIG.DAT"), 2821u);
}

}  // namespace
