// Processor use of the program idling, as app/main.cpp runs it: the intro while it plays, then the
// assembled main menu (measured once its opening has finished) still with the window active, with
// the mouse moving over a button (only the cursor moves), with the mouse going from one button to
// another every frame (every frame differs), and with the window inactive (as when minimised or
// behind another window). The figures are the whole process's user and system time (the renderer's threads
// included) over wall time, in cores, with the frames presented and the frames drawn per second.
//
// Each run measures twice, in two processes: offscreen, where presenting shows nothing, and in a
// real X window (the game full screen at 1024 x 768 on a 1280 x 1024 screen), on the display named
// by DISPLAY or else on an Xvfb server of its own; the two figures are printed side by side. Run from
// a data folder, as the program:
//   cd build/release/data && ../bench/idle_cpu_bench [seconds]
// Each phase lasts `seconds` (10) after a second to settle (`seconds` when shorter: the test run
// gives half a second).
// `--mode=offscreen` or `--mode=window` measures one way only. Goals in the real window on the
// software rasteriser: the still menu at most 0.2 of a core, hovered at most 1.2, inactive at most
// 0.02.
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine3d/render_device.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/program_entry.h"
#include "game/config.h"
#include "gui/button_2d.h"
#include "media/mouse_key.h"
#include "platform/input/hardware_cursor.h"
#include "platform/os/dynlib.h"
#include "platform/os/os_completion.h"
#include "platform/window/os_window.h"
#include "screens/main_menu_interface.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs `f` on the main thread between two frames and answers its result.
template <class F>
auto on_main(F f) -> decltype(f()) {
  auto task = std::make_shared<std::packaged_task<decltype(f())()>>(f);
  auto result = task->get_future();
  os::queue_completion([task] { (*task)(); });
  return result.get();
}

struct Counts {
  double cpu = 0;
  Clock::time_point wall;
  uint32_t presented = 0, drawn = 0;
};

Counts counts() {
  Counts c;
  c.cpu = cpu_seconds();
  c.wall = Clock::now();
  const auto frames = on_main([] { return std::make_pair(sys.presented_frames, sys.drawn_frames); });
  c.presented = frames.first;
  c.drawn = frames.second;
  return c;
}

void report(const char* what, const Counts& a, const Counts& b) {
  const double wall = std::chrono::duration<double>(b.wall - a.wall).count();
  const uint32_t drawn = b.drawn - a.drawn;
  std::printf("%-24s %6.3f cores  %5.1f presented/s  %5.1f drawn/s  %5.1f ms a drawn frame  over %4.1f s\n",
              what, (b.cpu - a.cpu) / wall, double(b.presented - a.presented) / wall, double(drawn) / wall,
              drawn ? (b.cpu - a.cpu) * 1000.0 / drawn : 0.0, wall);
  std::fflush(stdout);
}

AppState state() {
  return on_main([] { return sys.current_state; });
}

// The opening has finished: both columns rest and every picture has faded in.
bool assembled() {
  return on_main([] {
    const MainMenuInterface& m = main_menu_interface;
    return sys.current_state == AppState::main_menu && m.shown && !m.busy && m.quit_button.x1 == 0 &&
           m.pictures[MainMenuInterface::STRIPE].alpha == 1.0f &&
           m.pictures[MainMenuInterface::ZERA].alpha == 1.0f &&
           !m.pictures[MainMenuInterface::ZERA].fading.running;
  });
}

// Moves the mouse by (dx, dy) through the event queue, as a player does.
void move_mouse(int dx, int dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  SDL_PushEvent(&e);
}

void run_phases(double seconds) {
  // The time a phase is given to settle before it is measured: a second, or less in a brief run.
  const auto settle = std::chrono::duration<double>(std::min(1.0, seconds));
  // The intro, for as long as it plays (up to `seconds`).
  while (state() != AppState::intro) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(settle / 2);
  const Counts intro_start = counts();
  Counts intro_end = intro_start;
  while (state() == AppState::intro &&
         std::chrono::duration<double>(Clock::now() - intro_start.wall).count() < seconds) {
    intro_end = counts();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  report("intro:", intro_start, intro_end);

  // The assembled menu with the mouse away from the buttons.
  while (!assembled()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto [x, y] = on_main([] { return std::make_pair(mouse.x, mouse.y); });
  on_main([x = x, y = y] {
    move_mouse(960 - x, 700 - y);
    return 0;
  });
  std::this_thread::sleep_for(settle);
  Counts a = counts();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  report("main menu, still:", a, counts());

  // The mouse over "new game", moving by one pixel every frame.
  on_main([] {
    move_mouse(330 - 960, 260 - 700);
    return 0;
  });
  std::this_thread::sleep_for(settle / 2);
  a = counts();
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  for (int step = 0; Clock::now() < end; ++step) {
    on_main([step] {
      move_mouse(step & 1 ? -1 : 1, 0);
      return 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  report("main menu, hovered:", a, counts());

  // The mouse between "new game" and "load" every frame: a button lights and another goes out, so
  // every frame is drawn and presented.
  struct Point {
    int x, y;
  };
  const auto [new_game, load] = on_main([] {
    const Button2D& n = main_menu_interface.new_game_button;
    const Button2D& l = main_menu_interface.load_button;
    return std::make_pair(Point{(n.x1 + n.x2) / 2, (n.y1 + n.y2) / 2},
                          Point{(l.x1 + l.x2) / 2, (l.y1 + l.y2) / 2});
  });
  a = counts();
  const auto lit_end = Clock::now() + std::chrono::duration<double>(seconds);
  for (int step = 0; Clock::now() < lit_end; ++step) {
    const Point to = step & 1 ? load : new_game;
    on_main([to] {
      // The window may show the picture scaled: a move of the hand is in window pixels.
      const double scale = input::window_picture_scale();
      move_mouse(int((to.x - mouse.x) * scale), int((to.y - mouse.y) * scale));
      return 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  report("main menu, lit in turn:", a, counts());

  on_main([] {
    win::post_message(sys.hwnd, win::MSG_ACTIVATE_APP, 0);
    return 0;
  });
  std::this_thread::sleep_for(settle);
  a = counts();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  report("main menu, inactive:", a, counts());
}

// The phases measured, as the reports name them.
const char* const PHASES[] = {
    "intro:", "main menu, still:", "main menu, hovered:", "main menu, lit in turn:", "main menu, inactive:"};
// The goals in the real window, in cores (0: none).
const double WINDOW_GOALS[] = {0.0, 0.2, 1.2, 0.0, 0.02};

// One measuring run: the program in this process, offscreen or in a real window.
int measure(double seconds, bool window) {
  if (window) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
  } else {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  wire_services();
  check_services();
  // The vector libraries sit beside the program, one folder up from the benchmarks.
  if (check_vector_library(executable_folder() + "../")) return 1;
  config.init();
  if (!config.load("CONFIG.DAT")) config.set_defaults();
  std::signal(SIGINT, [](int) { request_close_from_signal(); });
  std::signal(SIGTERM, [](int) { request_close_from_signal(); });
  sys.set_data_paths();
  if (!sys.init(nullptr)) {
    std::fprintf(stderr, "the program did not start\n");
    std::_Exit(1);
  }
  install_error_hooks();
  render_device.create_render_texture(512, 256);
  if (window) {
    // Full screen on the desktop: the 1024 x 768 picture is shown scaled, its aspect kept.
    SDL_Window* w = win::sdl_window(sys.hwnd);
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    std::printf("window: %d x %d on %s\n", ww, wh, std::getenv("DISPLAY"));
    std::fflush(stdout);
  }
  std::thread monitor([seconds] {
    run_phases(seconds);
    // As a signal closes the program (a close request waits for the active window's quit screen).
    request_close_from_signal();
    os::queue_completion([] {});
  });
  game.run();
  sys.close();
  monitor.join();
  return 0;
}

// An X server of our own, 1280 x 1024, on the first free display number.
struct OwnXServer {
  pid_t pid = -1;
  std::string display;
  std::string missing;

  OwnXServer() {
    int fds[2];
    if (pipe(fds) != 0) {
      missing = "no pipe";
      return;
    }
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
      if (poll(&p, 1, 100) <= 0) continue;
      char c[16];
      const ssize_t n = read(fds[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      missing = "Xvfb did not start (is it installed?)";
      stop();
      return;
    }
    display = ":" + number.substr(0, number.find('\n'));
  }
  ~OwnXServer() { stop(); }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// Runs this program in one mode, its output passed on and kept; false when it failed.
bool run_mode(const char* self, const std::string& seconds, const char* mode, const std::string& display,
              std::string& output) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    if (!display.empty()) {
      setenv("DISPLAY", display.c_str(), 1);
      // The X and GL libraries a window loads and unloads leave allocations the leak checker of a
      // sanitizer build can no longer name.
      if (const char* asan = std::getenv("ASAN_OPTIONS"))
        setenv("ASAN_OPTIONS", (std::string(asan) + ":detect_leaks=0").c_str(), 1);
    }
    const std::string flag = std::string("--mode=") + mode;
    execl(self, self, seconds.c_str(), flag.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, size_t(n));
    std::fwrite(buffer, 1, size_t(n), stdout);
    std::fflush(stdout);
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The cores a run reported for a phase; -1 when it did not.
double cores_of(const std::string& output, const char* phase) {
  std::istringstream lines(output);
  std::string line;
  double cores = -1;
  while (std::getline(lines, line)) {
    if (line.rfind(phase, 0) == 0) std::sscanf(line.c_str() + std::strlen(phase), " %lf cores", &cores);
  }
  return cores;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10.0;
  std::string seconds_text = "10";
  const char* mode = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mode=", 7) == 0) {
      mode = argv[i] + 7;
    } else {
      seconds = std::atof(argv[i]);
      seconds_text = argv[i];
    }
  }
  if (mode && std::strcmp(mode, "offscreen") == 0) return measure(seconds, false);
  if (mode && std::strcmp(mode, "window") == 0) return measure(seconds, true);
  if (mode) {
    std::fprintf(stderr, "unknown mode \"%s\" (offscreen or window)\n", mode);
    return 2;
  }

  const std::string self = "/proc/self/exe";
  std::printf("-- offscreen\n");
  std::string offscreen;
  if (!run_mode(self.c_str(), seconds_text, "offscreen", "", offscreen)) {
    std::fprintf(stderr, "the offscreen run failed\n");
    return 1;
  }
  // The real window: on the display given, or on a server of our own.
  std::unique_ptr<OwnXServer> server;
  std::string display;
  const char* given = std::getenv("DISPLAY");
  if (given && *given) {
    display = given;
  } else {
    server = std::make_unique<OwnXServer>();
    if (!server->missing.empty()) {
      std::printf("-- no real window: %s\n", server->missing.c_str());
      return 0;
    }
    display = server->display;
  }
  std::printf("-- real window on %s%s\n", display.c_str(), server ? " (Xvfb of our own)" : "");
  std::string window;
  if (!run_mode(self.c_str(), seconds_text, "window", display, window)) {
    std::fprintf(stderr, "the real-window run failed\n");
    return 1;
  }
  std::printf("\n%-24s %10s %10s %8s %6s\n", "cores", "offscreen", "window", "ratio", "goal");
  for (size_t i = 0; i < std::size(PHASES); ++i) {
    const double off = cores_of(offscreen, PHASES[i]), win = cores_of(window, PHASES[i]);
    char goal[32] = "";
    if (WINDOW_GOALS[i] > 0) std::snprintf(goal, sizeof goal, "%.2f", WINDOW_GOALS[i]);
    std::printf("%-24s %10.3f %10.3f %7.2fx %6s%s\n", PHASES[i], off, win, off > 0 ? win / off : 0.0, goal,
                WINDOW_GOALS[i] > 0 && win > WINDOW_GOALS[i] ? "  over the goal" : "");
  }
  return 0;
}
