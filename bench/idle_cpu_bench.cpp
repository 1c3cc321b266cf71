// Processor use of the program idling in the main menu, headless: ten seconds with the window active,
// then ten seconds with it inactive (as when minimised or behind another window). The program runs as
// app/main.cpp runs it; the figures are the whole process's user and system time (the renderer's
// threads included) over wall time, in cores. Run from a data folder, as the program:
//   cd build/release/data && SDL_VIDEODRIVER=offscreen ../bench/idle_cpu_bench
// Goals: under half a core active on the software rasteriser, under 2% of a core inactive.
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine3d/render_device.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "foundation/program_entry.h"
#include "game/config.h"
#include "platform/os/dynlib.h"
#include "platform/os/os_completion.h"
#include "platform/window/os_window.h"

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Cores used over `seconds` of wall time.
double measure(double seconds) {
  const double start = cpu_seconds();
  const auto wall = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  return (cpu_seconds() - start) / elapsed;
}

void post(uint32_t message, uintptr_t wparam) {
  os::queue_completion([message, wparam] { win::post_message(sys.hwnd, message, wparam); });
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  // The vector libraries sit beside the program, one folder up from the benchmarks.
  if (check_vector_library(executable_folder() + "../")) return 1;
  config.init();
  if (!config.load("CONFIG.DAT")) config.set_defaults();
  std::signal(SIGINT, [](int) { request_close_from_signal(); });
  std::signal(SIGTERM, [](int) { request_close_from_signal(); });
  std::thread monitor([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the intro gives way to the main menu
    const double active = measure(seconds);
    post(win::MSG_ACTIVATE_APP, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double inactive = measure(seconds);
    std::printf("main menu, active:   %.3f cores over %.0f s\n", active, seconds);
    std::printf("main menu, inactive: %.3f cores over %.0f s\n", inactive, seconds);
    std::fflush(stdout);
    // As a signal closes the program (a close request waits for the active window's quit screen).
    request_close_from_signal();
    os::queue_completion([] {});
  });
  if (!sys.init(nullptr)) {
    std::fprintf(stderr, "the program did not start\n");
    std::_Exit(1);
  }
  render_device.create_render_texture(512, 256);
  game.run();
  sys.close();
  monitor.join();
  return 0;
}
