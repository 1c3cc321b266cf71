// The program's entry: start-up checks, the options record, the application object and the run.
// "--frames N" (or TESS_CLOSE_AFTER_FRAMES=N) asks the window to close after N frames;
// TESS_TRACE_STATES prints the state switches. The loading steps are printed as they run.
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "engine3d/render_device.h"
#include "foundation/program_entry.h"
#include "game/config.h"
#include "game/game.h"
#include "game/profiler.h"
#include "game/sys.h"
#include "platform/os/dynlib.h"
#include "world/scene_services_install.h"

namespace {

void on_signal(int) {
  request_close_from_signal();
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* n = std::getenv("TESS_CLOSE_AFTER_FRAMES"))
    sys.frame_limit = static_cast<uint32_t>(std::strtoul(n, nullptr, 10));
  if (std::getenv("TESS_TRACE_STATES")) sys.trace_states = 1;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0)
      sys.frame_limit = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
  }
  if (check_vector_library(executable_folder())) return 0;
  config.init();
  if (!config.load("CONFIG.DAT")) {
    cpu_usage.measure_cpu_clock();
    config.set_defaults();
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  install_scene_services();
  if (!sys.init(nullptr)) return 1;
  if (config.water_detail == 2) render_device.create_depth_target(1024, 1024);
  render_device.create_render_texture(512, 256);
  game.print_progress = 1;
  game.run();
  sys.close();
  return 0;
}
