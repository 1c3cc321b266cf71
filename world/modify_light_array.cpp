#include "world/modify_light_array.h"

ModifyLightArray modify_light_array;
