// Real boxes on an X display, shown by a child program (this test program again, with only the
// child test selected) over a window of its own: the box's process ends with the program, and a
// long text is wrapped to the screen.
#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/os_dialog.h"
#include "platform/window/os_window.h"
#include "tests/support/test_support.h"
#include "tests/support/x_display.h"

namespace {

constexpr std::chrono::minutes kDeadline(2);

// The command that runs the child test with a box text on the display.
std::string child_command(const XDisplay& display, const std::string& text) {
  // Under X11 the leak checker cannot follow the display libraries' blocks. A sharded run's shard
  // numbers would select none of the child's tests.
  return "exec env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX DISPLAY=" + display.name() +
         " SDL_VIDEODRIVER=x11 ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"" + " BOX_TEXT='" + text +
         "' /proc/" + std::to_string(getpid()) +
         "/exe --gtest_also_run_disabled_tests --gtest_filter=DISABLED_BoxChild.*";
}

// The windows of the display that the child made (its window and its boxes).
std::vector<XDisplay::Window> child_windows(const XDisplay& display) {
  std::vector<XDisplay::Window> found;
  for (const XDisplay::Window& w : display.windows()) {
    if (w.name == "Box owner" || (w.window_class.empty() && w.name == "Tessarine")) found.push_back(w);
  }
  return found;
}

// What a child that showed no box wrote (it is ended first, if it still runs).
std::string child_words(BackgroundCommand& child) {
  kill(child.pid(), SIGKILL);
  child.wait(kDeadline);
  const CommandResult r = child.result();
  return r.out + r.err;
}

bool child_windows_gone(const XDisplay& display) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!child_windows(display).empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    usleep(100 * 1000);
  }
  return true;
}

// A termination signal while the box is up ends the program, and the box's own process with it;
// so does killing the program. Nothing of the program stays on the display.
TEST(OsDialogX11Test, TheBoxProcessEndsWithTheProgram) {
  XDisplay display;
  if (!display.missing().empty()) GTEST_SKIP() << display.missing();
  for (int signal_number : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(signal_number);
    BackgroundCommand box_child(child_command(display, "Waiting for the end"));
    if (display.wait_for_box(kDeadline, box_child.pid()).id.empty())
      FAIL() << "no box came\n" << child_words(box_child);
    std::vector<pid_t> helpers = child_processes(box_child.pid());
    ASSERT_EQ(helpers.size(), 1u) << "the process that shows the box";
    kill(box_child.pid(), signal_number);
    ASSERT_TRUE(box_child.wait(kDeadline)) << "the program went on after the signal";
    const CommandResult r = box_child.result();
    EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == signal_number) << r.status << "\n" << r.err;
    EXPECT_EQ(r.out.find("answered"), std::string::npos) << r.out;
    EXPECT_TRUE(process_ended(helpers[0], kDeadline)) << "the box's process stayed";
    EXPECT_TRUE(child_windows_gone(display)) << "the program's windows stayed";
  }
}

// A text several screens wide is wrapped: the box fits the screen.
TEST(OsDialogX11Test, LongTextsWrapToTheScreen) {
  XDisplay display(640, 480);
  if (!display.missing().empty()) GTEST_SKIP() << display.missing();
  std::string text = "Error opening file RESOURCE\\PAL_STD.RES.";
  for (int i = 0; i < 6; ++i) text += " The data folder searched was /home/someone/games/tessarine/data.";
  BackgroundCommand child(child_command(display, text));
  const XDisplay::Box box = display.wait_for_box(kDeadline, child.pid());
  ASSERT_FALSE(box.id.empty()) << "no box came\n" << child_words(child);
  const XDisplay::Geometry screen = display.geometry("root");
  const XDisplay::Geometry shown = display.geometry(box.id);
  std::vector<pid_t> answered;
  EXPECT_FALSE(answer_next_box(display, child.pid(), answered, kDeadline).id.empty());
  ASSERT_TRUE(child.wait(kDeadline));
  const CommandResult r = child.result();
  EXPECT_NE(r.out.find("answered 1"), std::string::npos) << r.out << r.err;
  ASSERT_GT(screen.width, 0);
  EXPECT_GT(shown.width, 0);
  EXPECT_GE(shown.x, 0);
  EXPECT_LE(shown.x + shown.width, screen.width);
  EXPECT_GT(shown.height, 5 * 12) << "the text runs over several lines";
}

// The child: a window and a box over it; a termination signal only asks for the end, as in the
// program's entry. (Without a window manager SDL adds the window's position twice when it centres
// a box: the window is at the corner.)
TEST(DISABLED_BoxChild, ShowsABoxOverAWindow) {
  os::set_message_box_hook(nullptr);
  std::signal(SIGTERM, [](int) {});
  std::signal(SIGINT, [](int) {});
  // The whole screen of the wrapping test, where a box centred over it must fit.
  win::Handle window = win::create_window("Box owner", 640, 480, nullptr, nullptr);
  ASSERT_NE(window, nullptr) << win::last_error();
  SDL_SetWindowPosition(win::sdl_window(window), 0, 0);
  const char* text = std::getenv("BOX_TEXT");
  const int answer = os::message_box(window, text ? text : "", "Tessarine", os::MB_OK | os::MB_ICONHAND);
  std::printf("answered %d\n", answer);
  win::destroy_window(window);
}

}  // namespace
