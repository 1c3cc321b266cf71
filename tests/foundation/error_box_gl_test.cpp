// Warnings and fatal errors raised while the game window and its device exist: the boxes are shown
// over the game window (its SDL window, never the program's own handle), nothing crashes, and
// without a display each text reaches standard error once. The real boxes run in a child process
// (this test program again, with only the child test selected).
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine3d/engine_system.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/error_reporter.h"
#include "platform/os/os_dialog.h"
#include "platform/window/os_window.h"
#include "tests/support/test_support.h"
#include "tests/support/x_display.h"

namespace {

const char* const kWarning = "A warning over the game window";
const char* const kFatal = "A fatal error over the game window";
// Under X11 the GL driver is unloaded when the display closes; the leak checker cannot match its
// blocks to the suppressed driver afterwards.
const char* const kX11LeakOptions = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"";

class ErrorBoxTest : public ::testing::Test {
 protected:
  ErrorBoxTest() {
    for (const char* folder : {"RESOURCE", "FONT", "INT8X6"})  // the start-up tables and the fonts
      std::filesystem::copy(sample_data_dir() / folder, dir / folder,
                            std::filesystem::copy_options::recursive);
  }
  ~ErrorBoxTest() override { win::clear_messages(); }

  // The command that runs the child test below in the data folder with the given driver settings.
  std::string child_command(const std::string& environment) {
    // A sharded run's shard numbers would select none of the child's tests.
    return "cd '" + dir.path().string() + "' && exec env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " +
           environment + " /proc/" + std::to_string(getpid()) +
           "/exe --gtest_also_run_disabled_tests --gtest_filter=DISABLED_ErrorBoxChild.*";
  }
  CommandResult run_child(const std::string& environment) { return run_command(child_command(environment)); }

  // The child ended through the fatal error, after both texts, with the boxes over the window.
  void expect_fatal_exit(const CommandResult& r) {
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status) << "\n" << r.err;
    EXPECT_EQ(WEXITSTATUS(r.status), 254) << r.err;
    EXPECT_NE(r.out.find("box parent: the game window"), std::string::npos) << r.out;
  }

  TempDir dir;
};

// Captured through the test hooks: the owner handed to the box is the game window, and the box
// shows over that window's SDL window.
TEST_F(ErrorBoxTest, BoxesHaveTheGameWindowAsOwner) {
  ScopedCwd cwd(dir.path());
  wire_services();
  ASSERT_EQ(sys.init(nullptr), 1);
  ASSERT_NE(sys.hwnd, nullptr);
  captured_boxes().clear();
  std::vector<void*> owners;
  os::set_message_box_hook(
      [&](void* owner, const std::string& text, const std::string& caption, uint32_t type) {
        owners.push_back(owner);
        captured_boxes().push_back({text, caption, type});
        return os::IDOK;
      });
  error_reporter.warn("%s", kWarning);
  EXPECT_FATAL(error_reporter.fatal("%s", kFatal), kFatal);
  install_test_hooks();
  ASSERT_EQ(captured_boxes().size(), 2u);
  EXPECT_EQ(captured_boxes()[0].text, kWarning);
  EXPECT_EQ(captured_boxes()[1].text, kFatal);
  for (void* owner : owners) {
    EXPECT_EQ(owner, sys.hwnd);
    EXPECT_EQ(os::box_parent(owner), win::sdl_window(sys.hwnd));
  }
  sys.close();
  EXPECT_EQ(os::box_parent(owners[0]), nullptr) << "a closed window is no parent";
}

TEST_F(ErrorBoxTest, OffscreenBoxesGoToStandardErrorOnce) {
  const CommandResult r = run_child("SDL_VIDEODRIVER=offscreen");
  expect_fatal_exit(r);
  EXPECT_EQ(r.err, std::string(kWarning) + "\n" + kFatal + "\n");
}

// Each box is waited for and answered in turn, with deadlines long enough for a loaded machine.
TEST_F(ErrorBoxTest, X11BoxesShowOverTheGameWindow) {
  XDisplay display;
  if (!display.missing().empty()) GTEST_SKIP() << display.missing();
  constexpr std::chrono::minutes kDeadline(3);
  BackgroundCommand child(
      child_command("DISPLAY=" + display.name() + " SDL_VIDEODRIVER=x11 " + kX11LeakOptions));
  std::vector<pid_t> answered;
  std::vector<XDisplay::Box> boxes;
  for (const char* text : {kWarning, kFatal}) {
    const XDisplay::Box box = answer_next_box(display, child.pid(), answered, kDeadline);
    if (box.id.empty()) {
      child.wait(std::chrono::milliseconds(0));
      FAIL() << "no box for \"" << text << "\" within the deadline\n" << child.result().err;
    }
    boxes.push_back(box);
  }
  ASSERT_TRUE(child.wait(kDeadline)) << "the program did not end after its fatal error";
  const CommandResult r = child.result();
  expect_fatal_exit(r);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  // Both boxes are owned by the game window (the child program's window).
  for (const XDisplay::Box& box : boxes) {
    EXPECT_NE(box.owner, "") << box.id;
    EXPECT_NE(box.owner_class.find("test_foundation_gl"), std::string::npos)
        << box.id << " over " << box.owner;
  }
  // The texts go to standard error too (the debug output), once each.
  EXPECT_EQ(r.err.find(kWarning), r.err.rfind(kWarning)) << r.err;
  EXPECT_NE(r.err.find(kWarning), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(kFatal), r.err.rfind(kFatal)) << r.err;
  EXPECT_NE(r.err.find(kFatal), std::string::npos) << r.err;
}

// The child: the real boxes, without the test hooks.
TEST(DISABLED_ErrorBoxChild, WarningThenFatalError) {
  os::set_message_box_hook(nullptr);
  os::set_fatal_hook(nullptr);
  wire_services();
  ASSERT_EQ(sys.init(nullptr), 1);
  install_error_hooks();  // as the program's entry does
  const bool over_window =
      os::box_parent(os::main_window()) == win::sdl_window(sys.hwnd) && win::sdl_window(sys.hwnd) != nullptr;
  std::printf("box parent: %s\n", over_window ? "the game window" : "wrong");
  std::fflush(stdout);
  error_reporter.warn("%s", kWarning);
  error_reporter.fatal("%s", kFatal);
  ADD_FAILURE() << "the fatal error returned";
}

}  // namespace
