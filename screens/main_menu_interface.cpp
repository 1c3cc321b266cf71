#include "screens/main_menu_interface.h"

MainMenuInterface main_menu_interface;
