/*
 * Defines the one shared set of import slots that the header declares.
 */
#include "physics/physics_imports.h"

PhysicsImports physics_imports;
