#include "units/unit_array.h"

UnitArray unit_array;
