#include "game/battle.h"

Battle battle;
