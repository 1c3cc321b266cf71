// Message boxes without a display: standard error gets each text once; owners resolve to windows.
#include "platform/os/os_dialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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
      {"question", nullptr, "Quit?", os::MB_YESNO, os::IDNO, "[Tessarine] Quit?\n"},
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
