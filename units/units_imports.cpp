/*
 * Holds the single import table through which units call upper layers.
 */
#include "units/units_imports.h"

UnitsImports units_imports;
