#include "screens/save_menu_interface.h"

SaveMenuInterface save_menu_interface;
