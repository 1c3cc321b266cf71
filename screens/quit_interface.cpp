#include "screens/quit_interface.h"

#include "game/sys.h"

QuitInterface quit_interface;

// Confirms at once, so it is never left shown.
void QuitInterface::open(int) {
  sys.quit = 1;
}
