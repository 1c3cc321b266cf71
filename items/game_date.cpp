/*
 * Holds the storage for the global game_info block.
 */
#include "items/game_date.h"

GameInfoBlock game_info;
