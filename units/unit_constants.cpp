#include "units/unit_constants.h"

void load_unit_constants() {}
