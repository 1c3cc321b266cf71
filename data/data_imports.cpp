/*
 * Defines the one shared instance whose slots the table code calls through.
 */
#include "data/data_imports.h"

DataImports data_imports;
