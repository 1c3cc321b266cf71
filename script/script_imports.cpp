/*
 * Defines the one shared instance through which script code calls upward.
 */
#include "script/script_imports.h"

ScriptImports script_imports;
