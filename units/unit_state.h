// A unit's state changed by record number: taken out of the fight, its weapons put back.
#pragma once

#include <cstdint>

// Takes the unit out of the fight at once (hit points 0, models faded out). 0 for no unit.
int32_t set_unit_dead(int32_t unit);
// Puts the unit type's weapons back into the unit's hands. 0 for no unit.
int32_t get_default_weapon(int32_t unit);
