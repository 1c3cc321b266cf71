#include "world/light_system.h"

LightSystem light_system;
