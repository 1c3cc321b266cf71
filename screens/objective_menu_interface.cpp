#include "screens/objective_menu_interface.h"

ObjectiveMenuInterface objective_menu_interface;
