/*
 * Drives a window through SDL's event queue and checks the virtual steps, flags and messages that
 * result. The window tests push SDL events, and run_messages then takes them out as win messages
 * and dispatches them to the window's route_message callback, keeping the quit messages back for
 * counting. The later tests run the global sys object from wire_services and init, through
 * main_loop or single frames, to close. The message queue and sys outlive a single test, so the
 * fixtures reset them around each one.
 */
#include <SDL.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_timer.h"
#include "foundation/window.h"
#include "media/mouse_key.h"
#include "platform/input/hardware_cursor.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_dialog.h"
#include "platform/window/os_window.h"
#include "screens/main_menu_interface.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"

namespace {

// A window that records the calls of its virtual steps.
class TestWindow : public Window {
 public:
  // Closing here still reaches the override below and its call list, because the members are
  // destroyed only after this body; from the base destructor the call would no longer dispatch to
  // this class.
  ~TestWindow() override { close(); }
  int create_window() override {
    // Passing this as the context lets the static callback find the object again; a null handle
    // becomes 0, which create reports as failure.
    return win::create_window("test", 1024, 768, &Window::route_message, this) != nullptr;
  }
  void on_activate() override {
    calls.push_back("activate");
    Window::on_activate();
  }
  void on_deactivate() override {
    calls.push_back("deactivate");
    Window::on_deactivate();
  }
  void close() override {
    // The closing flag tells the two routes apart. A close by the program destroys the window, and
    // that destruction calls close a second time with the flag set, so one program close leaves
    // two entries.
    calls.push_back(closing ? "close from destruction" : "close from program");
    Window::close();
  }
  std::vector<std::string> calls;
};

// Dispatches the waiting messages; answers the quit messages seen.
std::vector<win::Msg> run_messages() {
  // A quit message does not end the loop, so messages queued behind it are still dispatched.
  std::vector<win::Msg> quits;
  win::Msg msg;
  while (win::peek_message(msg)) {
    if (msg.message == win::MSG_QUIT) {
      quits.push_back(msg);
    } else {
      win::dispatch_message(msg);
    }
  }
  return quits;
}

void push_window_event(Window& w, uint8_t kind) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = kind;
  // The event carries the window's SDL id, so the window must still exist when this is called.
  e.window.windowID = SDL_GetWindowID(win::sdl_window(w.hwnd));
  // A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

class WindowTest : public ::testing::Test {
 protected:
  // Clearing on both sides keeps a quit message left by one test from being counted in the next. A
  // window local to the test body is destroyed before the fixture, so what its closing posts is
  // cleared as well.
  WindowTest() { win::clear_messages(); }
  ~WindowTest() override { win::clear_messages(); }
};

TEST_F(WindowTest, CreationAndActivation) {
  TestWindow w;
  ASSERT_EQ(w.create(nullptr), 1);
  ASSERT_NE(w.hwnd, nullptr);
  EXPECT_EQ(w.created, 1);
  EXPECT_EQ(os::main_window(), w.hwnd) << "message boxes are owned by the main window";
  int width = 0, height = 0;
  SDL_GetWindowSize(win::sdl_window(w.hwnd), &width, &height);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  // Headless, nothing else tells the new window it is in front.
  run_messages();
  EXPECT_EQ(w.active, 1);
  EXPECT_EQ(w.repaint, 1);
  EXPECT_EQ(w.calls, std::vector<std::string>{"activate"});

  // Reset so that a later 1 can only come from the event under test.
  w.repaint = 0;
  push_window_event(w, SDL_WINDOWEVENT_FOCUS_LOST);
  run_messages();
  EXPECT_EQ(w.active, 0);
  EXPECT_EQ(w.inactive, 1);
  EXPECT_EQ(w.repaint, 0);
  push_window_event(w, SDL_WINDOWEVENT_FOCUS_GAINED);
  run_messages();
  EXPECT_EQ(w.active, 1);
  EXPECT_EQ(w.inactive, 0);
  EXPECT_EQ(w.repaint, 1) << "reactivation asks for a repaint";
  EXPECT_EQ(w.calls, (std::vector<std::string>{"activate", "deactivate", "activate"}));

  // A window whose picture is gone or scaled anew asks for one again (frames that did not change
  // are not presented, so only a repaint refills it).
  for (auto event : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_RESTORED}) {
    SCOPED_TRACE(int(event));
    w.repaint = 0;
    push_window_event(w, event);
    run_messages();
    EXPECT_EQ(w.repaint, 1);
  }
  w.repaint = 0;
  push_window_event(w, SDL_WINDOWEVENT_MOVED);
  run_messages();
  EXPECT_EQ(w.repaint, 0);
  EXPECT_EQ(win::send_message(w.hwnd, win::MSG_INPUT_LANG_CHANGE_REQUEST, 1, 0), 0);
}

TEST_F(WindowTest, ClosingByTheUserDestroysAndPostsQuit) {
  for (uint32_t kind : {static_cast<uint32_t>(SDL_WINDOWEVENT), static_cast<uint32_t>(SDL_QUIT)}) {
    SCOPED_TRACE(kind == SDL_QUIT ? "quit event" : "close event");
    TestWindow w;
    ASSERT_EQ(w.create(nullptr), 1);
    run_messages();
    // Drops the activation entry, leaving only what closing adds.
    w.calls.clear();
    if (kind == SDL_QUIT) {
      SDL_Event e{};
      e.type = SDL_QUIT;
      SDL_PushEvent(&e);
    } else {
      push_window_event(w, SDL_WINDOWEVENT_CLOSE);
    }
    // Closing sets hwnd to null, so the old value is kept to ask whether that window still exists.
    const void* handle = w.hwnd;
    auto quits = run_messages();
    ASSERT_EQ(quits.size(), 1u);
    EXPECT_EQ(quits[0].wparam, 0u);
    EXPECT_EQ(w.hwnd, nullptr);
    EXPECT_EQ(w.created, 0);
    EXPECT_EQ(w.closing, 0);
    EXPECT_FALSE(win::is_window(const_cast<void*>(handle)));
    EXPECT_EQ(os::main_window(), nullptr);
    // The user's route destroys the window directly, so close is entered just once, with the
    // closing flag already set.
    EXPECT_EQ(w.calls, std::vector<std::string>{"close from destruction"});
  }
}

TEST_F(WindowTest, ClosingFromTheProgram) {
  TestWindow w;
  ASSERT_EQ(w.create(nullptr), 1);
  run_messages();
  w.calls.clear();
  w.close();
  EXPECT_EQ(w.calls, (std::vector<std::string>{"close from program", "close from destruction"}));
  EXPECT_EQ(w.hwnd, nullptr);
  EXPECT_EQ(w.created, 0);
  EXPECT_EQ(run_messages().size(), 1u) << "the quit message is posted";
  w.close();  // closing again does nothing
  EXPECT_EQ(w.created, 0);
}

// Without a display the window cannot be made, and the reason says so before SDL's own words.
TEST_F(WindowTest, NoDisplayIsNamedAsTheReason) {
  ScopedEnv env;
  // Naming the driver keeps SDL from falling back to one that needs no display, with which
  // creation would succeed.
  env.set("SDL_VIDEODRIVER", "x11");
  env.set("DISPLAY", nullptr);
  env.set("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(win::create_window("test", 64, 64, nullptr, nullptr), nullptr);
  const std::string why = win::last_error();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(why.rfind("no display, DISPLAY and WAYLAND_DISPLAY are not set (", 0), 0u) << why;
  // Longer than the same text with empty brackets means that SDL's own reason stands between them.
  EXPECT_GT(why.size(), std::string("no display, DISPLAY and WAYLAND_DISPLAY are not set ()").size()) << why;
}

TEST_F(WindowTest, BaseWindowCreatesNothing) {
  Window w;
  EXPECT_EQ(w.create(nullptr), 0);
  EXPECT_EQ(w.created, 0);
  EXPECT_EQ(w.hwnd, nullptr);
}

TEST_F(WindowTest, WaitEndsForMessagesCompletionsOrTimeOut) {
  TestWindow w;
  ASSERT_EQ(w.create(nullptr), 1);
  run_messages();
  EXPECT_EQ(win::wait_message(0), win::WaitResult::timeout);
  EXPECT_EQ(win::wait_message(1), win::WaitResult::timeout);

  int ran = 0;
  std::thread worker([&] { os::queue_completion([&] { ++ran; }); });
  // Joining first means the completion is already queued when the wait begins, so the outcome does
  // not depend on thread timing.
  worker.join();
  win::WaitResult r = win::wait_message(60000);
  if (r == win::WaitResult::message) r = win::wait_message(60000);  // the wake-up event
  EXPECT_EQ(r, win::WaitResult::completion);
  EXPECT_EQ(ran, 1);

  struct Seen {
    int count = 0;
  } seen;
  // The lambda captures nothing and reaches the counter through the context pointer. It is kept in
  // a variable so that adding and removing name the same listener.
  auto listener = [](const SDL_Event& e, void* context) {
    if (e.type == SDL_KEYDOWN) ++static_cast<Seen*>(context)->count;
  };
  win::add_event_listener(listener, &seen);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  SDL_PushEvent(&key);
  EXPECT_EQ(win::wait_message(60000), win::WaitResult::message);
  run_messages();
  EXPECT_EQ(seen.count, 1) << "listeners see the events that are not window messages";
  // Removed before seen leaves scope, or the registration would keep a pointer to a dead local.
  win::remove_event_listener(listener, &seen);
}

// Runs the application object in a folder holding the sample resources.
class SysRunTest : public WindowTest {
 protected:
  SysRunTest() {
    for (const char* folder : {"RESOURCE", "FONT", "INT8X6"})  // the start-up tables and the fonts
      std::filesystem::copy(sample_data_dir() / folder, dir / folder,
                            std::filesystem::copy_options::recursive);
  }
  ~SysRunTest() override {
    // sys is global, so a frame limit or quit flag left set would end the next test's main loop
    // early.
    sys.frame_limit = 0;
    sys.quit = 0;
    sys.quit_request = 0;
  }
  TempDir dir;  // the options record is written where the program runs
  // Declared after dir because it is built from dir's path; it is also destroyed first.
  ScopedCwd cwd{dir.path()};
};

TEST_F(SysRunTest, MainLoopEndsWhenTheWindowIsClosed) {
  wire_services();
  ASSERT_EQ(sys.init(nullptr), 1);
  // Queued before the loop starts, so the loop itself has to pick the event up and end.
  push_window_event(sys, SDL_WINDOWEVENT_CLOSE);
  sys.frame_limit = 100000;  // only a safety net
  sys.main_loop(1);
  sys.close();
  EXPECT_EQ(sys.hwnd, nullptr);
  EXPECT_EQ(sys.created, 0);
}

TEST_F(SysRunTest, MainLoopEndsAfterTheFrameLimit) {
  wire_services();
  ASSERT_EQ(sys.init(nullptr), 1);
  sys.frame_limit = 3;
  sys.main_loop(1);
  sys.close();
  EXPECT_EQ(sys.hwnd, nullptr);
  EXPECT_GE(frame_timer.fps_frames, 3);
}

TEST_F(SysRunTest, TheMainMenuShowsTheGameCursorFollowingTheMouse) {
  wire_services();
  ASSERT_EQ(sys.init(nullptr), 1);
  EXPECT_FALSE(input::hw_cursor_state().shown) << "the cursor starts hidden";
  // The same flags that CreationAndActivation finds after activation, set by hand here instead of
  // by a message.
  sys.active = 1;
  sys.inactive = 0;
  main_menu_interface.create(-1, -1, 0, 0, 1, 1, 1);  // as the game's loading does
  sys.set_state(AppState::boot);  // boot leads to the main menu; the intro's movies are tested apart
  uint32_t now = 1000;
  frame_timer.init(500, 500, 0, now);
  // Time is simulated: each frame moves the clock on by 2, up to 50 frames. The loop stops early
  // once the state is reached and the menu is shown, and the assertions after it catch the case
  // where the frames ran out.
  for (int i = 0; i < 50 && !(sys.current_state == AppState::main_menu && main_menu_interface.shown);
       ++i, now += 2)
    sys.run_frame(now + 2, now);
  ASSERT_EQ(sys.current_state, AppState::main_menu);
  ASSERT_TRUE(main_menu_interface.shown);
  // Read before the event is pushed, because the motion is relative: the expected place is this
  // one plus 12 and 7.
  const int x = mouse.x, y = mouse.y;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = 12;
  e.motion.yrel = 7;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  sys.run_frame(now + 2, now);
  EXPECT_EQ(mouse.x, x + 12);
  EXPECT_EQ(mouse.y, y + 7);
  const input::HwCursorState& hw = input::hw_cursor_state();
  EXPECT_TRUE(hw.shown);
  EXPECT_TRUE(hw.has_image);
  EXPECT_EQ(hw.x, x + 12);
  EXPECT_EQ(hw.y, y + 7);
  sys.change_state(AppState::none);
  main_menu_interface.destroy();
  sys.close();
}

}  // namespace
