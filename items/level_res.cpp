/*
 * Provides the single definition of the global level_res object.
 */
#include "items/level_res.h"

LevelRes level_res;
