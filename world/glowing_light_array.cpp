#include "world/glowing_light_array.h"

GlowingLightArray glowing_light_array;
