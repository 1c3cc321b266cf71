#include "world/water_array.h"

WaterArray water_array;
