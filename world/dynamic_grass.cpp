#include "world/dynamic_grass.h"

DynamicGrass dynamic_grass;
