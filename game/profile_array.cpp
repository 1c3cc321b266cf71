#include "game/profile_array.h"

ProfileArray profile_array;
