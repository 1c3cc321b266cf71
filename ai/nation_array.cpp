/*
 * Defines the one global nation array object, default-constructed at static initialisation.
 */
#include "ai/nation_array.h"

NationArray nation_array;
