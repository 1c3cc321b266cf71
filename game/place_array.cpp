#include "game/place_array.h"

PlaceArray place_array;
