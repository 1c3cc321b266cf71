/*
 * Holds the single definition of the object the header declares extern.
 */
#include "control/control_imports.h"

ControlImports control_imports;
