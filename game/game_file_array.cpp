#include "game/game_file_array.h"

GameFileArray game_file_array;
