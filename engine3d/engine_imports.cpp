/*
 * Defines the single table of import slots the engine calls through.
 */
#include "engine3d/engine_imports.h"

EngineImports engine_imports;
