/*
 * Defines the one import table that the whole game layer shares.
 */
#include "game/game_imports.h"

GameImports game_imports;
