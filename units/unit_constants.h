// Reads the unit tuning values from the sections UNIT, CRITICAL, DANGER, MINIMAP, EXP, R_ATT,
// C_BOUNS and KILL of the gameplay settings, once at start-up. Until its subsystem fills it in, it
// reads nothing.
#pragma once

void load_unit_constants();
