#include "screens/main_menu_interface.h"

#include "media/mouse_key.h"

MainMenuInterface main_menu_interface;

void MainMenuInterface::open() {
  is_open = true;
  mouse.show_cursor();
}
