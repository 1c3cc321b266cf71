#include "screens/main_game_interface.h"

MainGameInterface main_game_interface;
