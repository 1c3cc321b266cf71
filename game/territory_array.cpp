#include "game/territory_array.h"

TerritoryArray territory_array;
