// Processor use of the program idling, headless, as app/main.cpp runs it: the intro while it plays,
// then the assembled main menu (measured once its opening has finished) still with the window
// active, with the mouse moving over a button (every frame differs), and with the window inactive
// (as when minimised or behind another window). The figures are the whole process's user and system
// time (the renderer's threads included) over wall time, in cores, with the frames presented and
// the frames drawn per second. Run from a data folder, as the program:
//   cd build/release/data && SDL_VIDEODRIVER=offscreen ../bench/idle_cpu_bench [seconds]
// Goals on the software rasteriser: the still menu under half a core, the menu drawn every frame
// under 1.2 cores, inactive under 2% of a core.
#include <SDL.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "engine3d/render_device.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/program_entry.h"
#include "game/config.h"
#include "media/mouse_key.h"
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
  std::printf("%-22s %6.3f cores  %5.1f presented/s  %5.1f drawn/s  %5.1f ms a drawn frame  over %4.1f s\n",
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
  // The intro, for as long as it plays (up to `seconds`).
  while (state() != AppState::intro) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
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
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Counts a = counts();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  report("main menu, still:", a, counts());

  // The mouse over "new game", moving by one pixel every frame.
  on_main([] {
    move_mouse(330 - 960, 260 - 700);
    return 0;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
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

  on_main([] {
    win::post_message(sys.hwnd, win::MSG_ACTIVATE_APP, 0);
    return 0;
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  a = counts();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  report("main menu, inactive:", a, counts());
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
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
