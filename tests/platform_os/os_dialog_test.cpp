// Message boxes without a display: standard error gets each text once, and a question says why it
// was not asked; owners resolve to windows; long texts wrap; the fatal exit ends the process at once.
#include "platform/os/os_dialog.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Standard error of the process goes to a file while the object lives.
class StderrCapture {
 public:
  StderrCapture() : path_(dir_ / "stderr.txt") {
    std::fflush(stderr);
    saved_ = dup(2);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCapture() { restore(); }
  std::string text() {
    restore();
    return read_file(path_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  TempDir dir_;
  std::filesystem::path path_;
  int saved_ = -1;
};

// The real boxes, without the test hooks (no display: SDL_VIDEODRIVER is offscreen).
class OsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { os::set_message_box_hook(nullptr); }
  void TearDown() override {
    os::set_native_window_lookup(nullptr);
    install_test_hooks();
  }
};

TEST_F(OsDialogTest, EachTextReachesStandardErrorOnce) {
  struct Case {
    const char* what;
    const char* debug;  // written to the debug output before the box, or null
    const char* text;
    uint32_t type;
    int answer;
    std::string expected;
  } cases[] = {
      {"reported text", "Error opening file X.RES.\n", "Error opening file X.RES.", os::MB_ICONHAND, os::IDOK,
       "Error opening file X.RES.\n"},
      {"box alone", nullptr, "V3d_87 invalid", os::MB_OK, os::IDOK, "[Tessarine] V3d_87 invalid\n"},
      {"question", nullptr, "Quit?", os::MB_YESNO, os::IDNO,
       "[Tessarine] Quit?\nNo display to ask on (the video driver is \"offscreen\"): answered No.\n"},
      {"debug output with more detail", "V3d_87 not loaded (searched /x/)\n", "V3d_87 not loaded", os::MB_OK,
       os::IDOK, "V3d_87 not loaded (searched /x/)\n"},
      {"other debug output", "something else\n", "the box", os::MB_OK, os::IDOK,
       "something else\n[Tessarine] the box\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StderrCapture capture;
    if (c.debug) os::debug_output(c.debug);
    EXPECT_EQ(os::message_box(nullptr, c.text, "Tessarine", c.type), c.answer);
    EXPECT_EQ(capture.text(), c.expected);
  }
  // A box consumes the debug output before it: the same text later is printed again.
  StderrCapture capture;
  os::message_box(nullptr, "again", "Tessarine", os::MB_OK);
  os::message_box(nullptr, "again", "Tessarine", os::MB_OK);
  EXPECT_EQ(capture.text(), "[Tessarine] again\n[Tessarine] again\n");
}

// Before any window: the environment tells whether a display is there, and why not.
TEST_F(OsDialogTest, MissingDisplaySaysWhy) {
  ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
  struct Case {
    const char* driver;
    const char* x11;
    const char* wayland;
    const char* why;
  } cases[] = {
      {"offscreen", ":0", nullptr, "the video driver is \"offscreen\""},
      {"dummy", nullptr, nullptr, "the video driver is \"dummy\""},
      {nullptr, nullptr, nullptr, "DISPLAY and WAYLAND_DISPLAY are not set"},
      {nullptr, "", "", "DISPLAY and WAYLAND_DISPLAY are not set"},
      {nullptr, ":0", nullptr, ""},
      {"x11", nullptr, "wayland-0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driver ? c.driver : "-") + " " + (c.x11 ? c.x11 : "-"));
    ScopedEnv env;
    env.set("SDL_VIDEODRIVER", c.driver);
    env.set("DISPLAY", c.x11);
    env.set("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(os::missing_display(), c.why);
  }
  // Started without a display: a question that nobody could answer says so; a plain box has
  // nothing to add.
  ScopedEnv env;
  env.set("SDL_VIDEODRIVER", nullptr);
  env.set("DISPLAY", nullptr);
  env.set("WAYLAND_DISPLAY", nullptr);
  StderrCapture capture;
  EXPECT_EQ(os::message_box(nullptr, "Go on without sound?", "Tessarine", os::MB_YESNO | os::MB_ICONASTERISK),
            os::IDNO);
  os::message_box(nullptr, "Nothing to answer", "Tessarine", os::MB_OK);
  EXPECT_EQ(capture.text(),
            "[Tessarine] Go on without sound?\n"
            "No display to ask on (DISPLAY and WAYLAND_DISPLAY are not set): answered No.\n"
            "[Tessarine] Nothing to answer\n");
}

TEST(BoxTextTest, LongLinesWrapAtSpacesThenSeparatorsThenAnywhere) {
  struct Case {
    const char* text;
    int columns;
    const char* wrapped;
  } cases[] = {
      {"short enough", 12, "short enough"},
      {"aaa bbb ccc", 7, "aaa bbb\nccc"},
      {"aaaa bbbb\ncc", 4, "aaaa\nbbbb\ncc"},
      {"Error opening file RESOURCE\\PAL_STD.RES.", 30, "Error opening file\nRESOURCE\\PAL_STD.RES."},
      {"/home/user/games/tessarine/data", 12, "/home/user/\ngames/\ntessarine/\ndata"},
      {"in C:\\GAMES\\TESS now", 10, "in\nC:\\GAMES\\\nTESS now"},
      {"abcdefghij", 4, "abcd\nefgh\nij"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3,
       "\xC3\xA9\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"", 5, ""},
      {"no limit", 0, "no limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(os::wrap_box_text(c.text, c.columns), c.wrapped);
  }
}

TEST(BoxTextTest, AScreenWidthGivesLinesThatFitIt) {
  for (int width : {640, 800, 1024, 1920}) {
    SCOPED_TRACE(width);
    const int columns = os::box_columns(width);
    EXPECT_GE(columns, 40);
    EXPECT_LE(columns * 12 + 80, width);
  }
  EXPECT_EQ(os::box_columns(100), 20) << "a tiny screen still shows some words on a line";
  std::string text;
  for (int i = 0; i < 40; ++i) text += "word" + std::string(static_cast<size_t>(i % 7), 'x') + " ";
  std::string line;
  std::istringstream lines(os::wrap_box_text(text, 46));
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 46u) << line;
}

// A static object of the child, which a normal exit would destroy.
struct ExitWatcher {
  ~ExitWatcher() {
    std::fputs("the static destructor ran", stdout);
    std::fflush(stdout);
    std::_Exit(1);  // as a crash in a half-freed object would
  }
};

// The child ends with the status asked for, its buffered output written, no static destructor run.
TEST(FatalExitTest, EndsWithItsStatusWithoutStaticDestructors) {
  struct Case {
    int code;
    int status;
  } cases[] = {{-2, 254}, {-3, 253}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      dup2(fds[1], 1);
      os::set_fatal_hook(nullptr);
      static ExitWatcher watcher;
      (void)watcher;
      std::printf("written before the end");
      os::fatal_exit("fatal", c.code);
    }
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;)
      out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(out, "written before the end");
  }
}

TEST_F(OsDialogTest, OwnersResolveThroughTheWindowLookup) {
  EXPECT_EQ(os::box_parent(nullptr), nullptr);
  int handle = 0;
  EXPECT_EQ(os::box_parent(&handle), nullptr) << "no lookup: no parent, never the handle itself";
  static SDL_Window* const fake = reinterpret_cast<SDL_Window*>(0x1000);
  os::set_native_window_lookup([](void* h) { return h ? fake : nullptr; });
  EXPECT_EQ(os::box_parent(&handle), fake);
  EXPECT_EQ(os::box_parent(nullptr), nullptr);
}

}  // namespace
