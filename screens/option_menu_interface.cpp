#include "screens/option_menu_interface.h"

OptionMenuInterface option_menu_interface;
