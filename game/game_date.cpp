#include "game/game_date.h"

GameInfoBlock game_info;
