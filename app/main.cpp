// The program's entry: checks the vector-math library, opens the main window and runs frames until
// it is closed. "--frames N" closes the window after N frames (scripted runs).
#include <cstdlib>
#include <cstring>

#include "foundation/program_entry.h"
#include "game/sys.h"
#include "platform/os/dynlib.h"

int main(int argc, char** argv) {
  if (check_vector_library(executable_folder())) return 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) sys.frame_limit = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
  }
  if (!sys.init(nullptr)) return 1;
  sys.main_loop();
  sys.close();
  return 0;
}
