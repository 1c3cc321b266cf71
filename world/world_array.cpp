#include "world/world_array.h"

WorldArray world_array;
