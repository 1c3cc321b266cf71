#include "screens/game_over_interface.h"

GameOverInterface game_over_interface;
