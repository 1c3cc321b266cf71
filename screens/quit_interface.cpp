#include "screens/quit_interface.h"

#include "game/sys.h"

QuitInterface quit_interface;

void QuitInterface::open(int) {
  is_shown = true;
  sys.quit = 1;
}
