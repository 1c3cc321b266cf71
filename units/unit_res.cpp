#include "units/unit_res.h"

UnitRes unit_res;
