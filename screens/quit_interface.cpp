#include "screens/quit_interface.h"

#include "screens/screen_imports.h"

QuitInterface quit_interface;

// Confirms at once, so it is never left shown.
void QuitInterface::open(int) {
  screen_imports.quit();
}
