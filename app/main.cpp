// The program's entry: the wiring, start-up checks, the options record, the application object and
// the run. "--frames N" (or TESS_CLOSE_AFTER_FRAMES=N) asks the window to close after N frames;
// TESS_TRACE_STATES prints the state switches; "--test-world" starts in the test world; "--help" prints the
// usage and any other argument is refused with it. The loading steps are printed as they run.
#include <signal.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine3d/engine_system.h"
#include "engine3d/render_device.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/misc.h"
#include "foundation/program_entry.h"
#include "game/config.h"
#include "game/profiler.h"
#include "platform/os/dynlib.h"
#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

namespace {

// Exit status when start-up stops before the game ran (no vector-math library, no data folder, no
// window or device). A fatal error once the engine runs ends the process with 254 (-2).
constexpr int STARTUP_STOPPED = 1;
// Exit status of a command line the program does not understand.
constexpr int BAD_ARGUMENTS = 2;

constexpr const char* USAGE =
    "Usage: tessarine [--frames N] [--test-world] [--help]\n"
    "\n"
    "Runs the game with the data folder in the current working directory (the folder that holds\n"
    "RESOURCE, FONT, INT8X6, ...); run it from inside the data folder you want to play.\n"
    "\n"
    "  --frames N   close the window after N frames (scripted runs)\n"
    "  --test-world start in the test world: the sample valley with a free camera (arrow keys turn,\n"
    "               Shift + arrows move, a and z raise and lower, the right mouse button turns)\n"
    "  --help       print this text\n"
    "\n"
    "Environment:\n"
    "  TESS_CLOSE_AFTER_FRAMES=N   as --frames N\n"
    "  TESS_TRACE_STATES=1         print each application state switch\n"
    "  TESS_NO_PACING=1            present frames as fast as they come (benchmarks)\n"
    "  SDL_VIDEODRIVER=offscreen   run without a display\n"
    "  GPU_DEBUG=1                 print the OpenGL driver's debug messages\n"
    "\n"
    "Quit from the main menu's quit entry or by closing the window; the options are saved in\n"
    "CONFIG.DAT in the data folder.\n";

// A whole decimal count.
bool parse_count(const char* text, uint32_t& out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (!*text || *end || v > UINT32_MAX) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

void on_signal(int) {
  request_close_from_signal();
}

// A termination request at any time of start-up ends the run the way closing the window does.
// Signals that the starting program inherited blocked are let through.
void catch_termination() {
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Every lower layer's imported services are connected before anything runs.
  wire_services();
  check_services();
  catch_termination();
  if (const char* n = std::getenv("TESS_CLOSE_AFTER_FRAMES"))
    sys.frame_limit = static_cast<uint32_t>(std::strtoul(n, nullptr, 10));
  if (std::getenv("TESS_TRACE_STATES")) sys.trace_states = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    }
    uint32_t frames = 0;
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc && parse_count(argv[i + 1], frames)) {
      sys.frame_limit = frames;
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--test-world") == 0) {
      game.start_state = AppState::test_world;
      continue;
    }
    std::fprintf(stderr, "tessarine: unknown or incomplete argument '%s'\n\n%s", argv[i], USAGE);
    return BAD_ARGUMENTS;
  }
  // The vector-math library suits the processor.
  if (check_vector_library(executable_folder())) return STARTUP_STOPPED;
  // Nothing can be read outside the data folder.
  if (!os::is_folder(os::Path::data("RESOURCE"))) {
    std::fprintf(stderr,
                 "tessarine: %s is not a data folder (it has no RESOURCE folder); run the program inside "
                 "its data folder\n",
                 os::data_folder().c_str());
    return STARTUP_STOPPED;
  }
  // The options; the defaults depend on the processor clock.
  config.init();
  if (!config.load("CONFIG.DAT")) {
    cpu_usage.measure_cpu_clock();
    config.set_defaults();
  }
  sys.set_data_paths();
  if (!sys.init(nullptr)) return STARTUP_STOPPED;
  // From here on, boxes keep the display usable around them.
  install_error_hooks();
  misc.randomize();
  misc_2.randomize();
  config.validate_video();
  if (config.water_detail == 2) render_device.create_depth_target(1024, 1024);
  render_device.create_render_texture(512, 256);
  game.print_progress = 1;
  game.run();
  sys.close();
  return 0;
}
