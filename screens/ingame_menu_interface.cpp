#include "screens/ingame_menu_interface.h"

IngameMenuInterface ingame_menu_interface;
