/*
 * Defines the one import table that the screens call through.
 */
#include "screens/screen_imports.h"

ScreenImports screen_imports;
