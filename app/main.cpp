// The program's entry: checks the vector-math library, opens the main window and runs frames until
// it is closed. "--frames N" closes the window after N frames (scripted runs).
#include <cstdlib>
#include <cstring>

#include "engine3d/render_device.h"
#include "foundation/program_entry.h"
#include "game/sys.h"
#include "platform/os/dynlib.h"

int main(int argc, char** argv) {
  if (check_vector_library(executable_folder())) return 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) sys.frame_limit = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
  }
  if (!sys.init(nullptr)) return 1;
  // The render device; each display pass clears the 1024 x 768 frame and presents it.
  if (!render_device.create()) {
    sys.close();
    return 1;
  }
  sys.display_pass = [] {
    render_device.device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    render_device.present();
  };
  sys.main_loop();
  render_device.release();
  sys.close();
  return 0;
}
