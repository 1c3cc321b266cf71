#include "screens/in_game_menu_background.h"

InGameMenuBackground in_game_menu_background;
