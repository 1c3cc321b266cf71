#include "data/level_res.h"

LevelRes level_res;
